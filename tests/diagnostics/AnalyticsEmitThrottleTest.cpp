/*
 * Drives the emit throttle through allow() on a clock moved by hand, so timing is exact and no
 * test sleeps. Two mechanisms meet in that call: a bucket of 200 tokens that refills with time,
 * and a window that drops repeats of the same event. Fixture tests start with a full bucket and no
 * remembered events, and those about refill empty it first.
 */
#include "diagnostics/AnalyticsEmitThrottle.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using mk::AnalyticsEmitThrottle;
using mk::AnalyticsEmitThrottleOptions;
using mk::FakeClock;

namespace {

class Throttle : public ::testing::Test {
protected:
    FakeClock clock;
    // Holds the address of the clock, which is therefore declared first and destroyed last.
    AnalyticsEmitThrottle throttle{AnalyticsEmitThrottleOptions::production(), &clock};

    void drainBucket()
    {
        // Distinct names keep the repeat check out of the way, so each call costs one token.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(throttle.allow(QStringLiteral("e%1").arg(i)));
    }
};

TEST_F(Throttle, BucketHoldsTwoHundredAndRefillsOneTokenPerThreeTenths)
{
    drainBucket();
    EXPECT_FALSE(throttle.allow(QStringLiteral("e200")));
    // 0.4 s at one token per 0.3 s gives about 1.33 tokens: e201 passes, and the remaining third
    // is too little for e202.
    clock.advanceMicros(400'000);
    EXPECT_TRUE(throttle.allow(QStringLiteral("e201")));
    EXPECT_FALSE(throttle.allow(QStringLiteral("e202")));
}

TEST_F(Throttle, CoalescesRepeatsByDiscriminatorsWithinTheWindow)
{
    const QVariantMap settings{{QStringLiteral("source"), QStringLiteral("settings")}};
    const QVariantMap menu{{QStringLiteral("source"), QStringLiteral("menu")}};
    const QVariantMap other{{QStringLiteral("colour"), QStringLiteral("red")}};

    EXPECT_TRUE(throttle.allow(QStringLiteral("opened"), settings));
    EXPECT_FALSE(throttle.allow(QStringLiteral("opened"), settings));
    EXPECT_TRUE(throttle.allow(QStringLiteral("opened"), menu));
    // Keys outside the list do not tell events apart.
    EXPECT_TRUE(throttle.allow(QStringLiteral("shown")));
    EXPECT_FALSE(throttle.allow(QStringLiteral("shown"), other));

    // A steady stream passes once per window: the stored time is not refreshed.
    clock.advanceSeconds(59);
    EXPECT_FALSE(throttle.allow(QStringLiteral("shown")));
    clock.advanceSeconds(1);
    EXPECT_TRUE(throttle.allow(QStringLiteral("shown")));
}

TEST(AnalyticsEmitThrottleKey, WritesValuesAsTheKeyTextRules)
{
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(true), QStringLiteral("true"));
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(QStringLiteral("true")), QStringLiteral("true"));
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(1), QStringLiteral("1"));
    // A double keeps its decimal part, so 1.0 and the integer 1 give different keys, while true
    // and the text "true" give the same one.
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(AnalyticsEmitThrottle::keyText(0.1), QStringLiteral("0.1"));
}

TEST_F(Throttle, BypassesDollarEventsAndNeverDropEventsWithoutTakingTokens)
{
    drainBucket();
    EXPECT_TRUE(throttle.allow(QStringLiteral("auth_completed")));
    // The immediate repeat passes, so these events skip the repeat window as well as the bucket.
    EXPECT_TRUE(throttle.allow(QStringLiteral("auth_completed")));
    EXPECT_TRUE(throttle.allow(QStringLiteral("$screen")));
    // Brings back exactly one token; had the three events above run up a debt, the next call would
    // fail.
    clock.advanceMicros(300'000);
    EXPECT_TRUE(throttle.allow(QStringLiteral("after")));
}

TEST_F(Throttle, DropsCostNothingAndLeaveKeysAlone)
{
    EXPECT_TRUE(throttle.allow(QStringLiteral("x")));
    // A coalesced drop takes no token: 199 distinct events still pass.
    EXPECT_FALSE(throttle.allow(QStringLiteral("x")));
    for (int i = 0; i < 199; ++i)
        ASSERT_TRUE(throttle.allow(QStringLiteral("d%1").arg(i)));
    // A drop for lack of tokens does not record the key ...
    EXPECT_FALSE(throttle.allow(QStringLiteral("y")));
    clock.advanceMicros(300'000);
    // ... so the same event passes as soon as a token is back.
    EXPECT_TRUE(throttle.allow(QStringLiteral("y")));
}

TEST_F(Throttle, AClockGoingBackwardsRefillsNothing)
{
    drainBucket();
    // After 10 s back and 10 s forward the clock is where the bucket was drained. Counting the
    // forward step as elapsed time would hand out some 33 tokens and let "b" through.
    clock.advanceSeconds(-10);
    EXPECT_FALSE(throttle.allow(QStringLiteral("a")));
    clock.advanceSeconds(10);
    EXPECT_FALSE(throttle.allow(QStringLiteral("b")));
    clock.advanceMicros(300'000);
    EXPECT_TRUE(throttle.allow(QStringLiteral("c")));
}

} // namespace
