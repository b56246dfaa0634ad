#pragma once

#include <functional>
#include <utility>

namespace mk {

// Keeps a state handler registered until released or destroyed. Releasing
// twice, or after the manager is gone, does nothing. Move-only.
class StateSubscription final {
public:
    StateSubscription() = default;
    explicit StateSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    StateSubscription(StateSubscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    StateSubscription& operator=(StateSubscription&& other) noexcept
    {
        if (this != &other) {
            release();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    StateSubscription(const StateSubscription&) = delete;
    StateSubscription& operator=(const StateSubscription&) = delete;
    ~StateSubscription() { release(); }

    void release()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

} // namespace mk
