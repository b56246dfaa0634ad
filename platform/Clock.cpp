/*
 * Reads the system clock as microseconds since the Unix epoch and supplies one shared instance
 * wherever a caller gives no clock.
 */
#include "platform/Clock.h"

#include <chrono>

namespace mk {

Timestamp SystemClock::now() const
{
    using namespace std::chrono;
    return Timestamp::fromMicros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

const Clock& Clock::orSystem(const Clock* clock)
{
    return clock ? *clock : system();
}

} // namespace mk
