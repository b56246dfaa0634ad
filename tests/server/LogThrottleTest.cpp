#include "server/LogThrottle.h"

#include <gtest/gtest.h>

using mk::server::LogThrottle;

TEST(LogThrottleTest, AFloodOfOneWarningIsWrittenAFewTimesAndCountedOnce)
{
    LogThrottle throttle(3, 1000);
    int dropped = -1;
    int written = 0;
    for (int i = 0; i < 100; ++i)
        written += throttle.admit(QStringLiteral("mk.server bad frame"), 10, &dropped) ? 1 : 0;
    EXPECT_EQ(written, 3);
    // Another kind is not held back by the flood.
    EXPECT_TRUE(throttle.admit(QStringLiteral("mk.server other"), 10, &dropped));
    EXPECT_EQ(dropped, 0);
    // The next window tells how many of the kind were left out.
    EXPECT_FALSE(throttle.admit(QStringLiteral("mk.server bad frame"), 1009, &dropped));
    ASSERT_TRUE(throttle.admit(QStringLiteral("mk.server bad frame"), 1010, &dropped));
    EXPECT_EQ(dropped, 98);
    ASSERT_TRUE(throttle.admit(QStringLiteral("mk.server bad frame"), 1011, &dropped));
    EXPECT_EQ(dropped, 0);
}
