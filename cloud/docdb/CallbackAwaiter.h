#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <functional>
#include <optional>

namespace mk::docdb {

// Turns a completion-callback operation into something a QCoro coroutine can
// co_await: `start` receives the function to call with the result, and the
// coroutine resumes wherever that call happens (the client's thread).
template <typename T>
class CallbackAwaiter {
public:
    explicit CallbackAwaiter(std::function<void(std::function<void(T)>)> start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_start([this, handle](T result) {
            m_result.emplace(std::move(result));
            handle.resume();
        });
    }
    T await_resume() { return std::move(*m_result); }

private:
    std::function<void(std::function<void(T)>)> m_start;
    std::optional<T> m_result;
};

// A task that starts the operation and finishes with its result. The awaiter
// is a named local: temporaries inside a co_await expression are mishandled by
// some compilers.
template <typename T>
QCoro::Task<T> awaitCallback(std::function<void(std::function<void(T)>)> start)
{
    CallbackAwaiter<T> awaiter(std::move(start));
    co_return co_await awaiter;
}

} // namespace mk::docdb
