#pragma once

#include <QEventLoop>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace mk::test {

// Runs the event loop until the task ends and hands back its result, or
// rethrows its exception (QCoro::waitFor never returns when a task throws).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// For checks that something does NOT happen: runs the event loop until the
// deadline and reports whether `happened` stayed false all along, failing as
// soon as it turns true. A sleep followed by one look would miss what arrives
// just after it and always costs the whole wait.
inline bool neverWithin(const std::function<bool()>& happened,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(100))
{
    return !QTest::qWaitFor(happened, int(deadline.count()));
}

} // namespace mk::test
