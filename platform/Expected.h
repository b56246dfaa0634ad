#pragma once

#include <utility>
#include <variant>

namespace mk {

// A value or the error that prevented it. `E::noResult()` is what a result
// holds before it is assigned, so results can be declared before they arrive.
template <typename T, typename E>
class Expected {
public:
    Expected() : m_state(E::noResult()) {}
    Expected(T value) : m_state(std::move(value)) {}
    Expected(E error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const E& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

} // namespace mk
