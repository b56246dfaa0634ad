#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <stop_token>

namespace mk {

// A wait on the Qt event loop that a stop token can end early.
using SleepFunction = std::function<QCoro::Task<void>(double seconds, std::stop_token stop)>;

class StoppableSleep final {
public:
    StoppableSleep() = delete;

    // Returns at once for zero, negative or NaN seconds (after checking the
    // token). Throws TaskCancelled when the token is or becomes stopped.
    static QCoro::Task<void> sleep(double seconds, std::stop_token stop);
};

} // namespace mk
