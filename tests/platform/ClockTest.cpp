/*
 * Checks the rounding of Timestamp's unit conversions, the manual stepping of FakeClock, and that
 * the system clock does not run backwards between two readings.
 */
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using mk::Timestamp;

TEST(Timestamp, ConversionsTruncateToMicroseconds)
{
    EXPECT_EQ(Timestamp::fromSeconds(1.5).micros, 1'500'000);
    // Rounding goes down, not towards zero: -1.5 microseconds becomes -2, and below, -1
    // microsecond becomes -1 millisecond where plain integer division would give 0.
    EXPECT_EQ(Timestamp::fromSeconds(-0.0000015).micros, -2);
    EXPECT_EQ(Timestamp::fromMicros(-1).toMillis(), -1);
    EXPECT_EQ(Timestamp::fromMicros(1999).toMillis(), 1);
    EXPECT_EQ(Timestamp::fromUDate(1.0015).micros, 1001);
    const auto t = Timestamp::fromMillis(1'700'000'000'123);
    EXPECT_EQ(Timestamp::fromDateTime(t.toDateTime()), t);
}

TEST(Clock, FakeClockMovesOnlyWhenTold)
{
    mk::FakeClock clock(Timestamp::fromSeconds(100));
    EXPECT_EQ(clock.now(), Timestamp::fromSeconds(100));
    clock.advanceSeconds(5);
    clock.advanceMicros(7);
    EXPECT_EQ(clock.now().micros, 105'000'007);
    const auto a = mk::Clock::system().now();
    const auto b = mk::Clock::system().now();
    EXPECT_LE(a, b);
}
