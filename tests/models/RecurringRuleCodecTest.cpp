/*
 * Checks how a RecurringRule is stored and read back, as a document map and as JSON. Reading a
 * document needs just a valid frequency and replaces other missing or mistyped values, whereas
 * JSON also requires the interval and throws on bad input. Neither reader is asked to judge ranges
 * here; odd but well-typed numbers are kept.
 */
#include "ModelTestSupport.h"
#include "models/RecurringRule.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

// An absent, misspelled, wrongly cased or mistyped frequency gives no rule at all. Every known
// frequency alone gives a rule with interval 1 and no weekdays or end date.
TEST(RecurringRuleCodec, FrequencyIsTheOnlyRequiredKey)
{
    EXPECT_FALSE(RecurringRule::from(nullptr));
    EXPECT_FALSE(RecurringRule::from(Map{}));
    EXPECT_FALSE(RecurringRule::from(Map{{"interval", 2}}));
    EXPECT_FALSE(RecurringRule::from(Map{{"frequency", "Weekly"}}));
    EXPECT_FALSE(RecurringRule::from(Map{{"frequency", 1}}));
    for (RecurringFrequency f : allCases<RecurringFrequency>()) {
        const auto rule = RecurringRule::from(Map{{"frequency", rawValue(f)}});
        ASSERT_TRUE(rule);
        EXPECT_EQ(*rule, (RecurringRule{f, 1, std::nullopt, std::nullopt}));
    }
}

TEST(RecurringRuleCodec, OtherKeysAreTypeStrict)
{
    const Map base{{"frequency", "weekly"}};
    // Neither 2.0 nor "3" is converted, so both give the default interval of 1. The integers 0 and
    // -4 are kept as they are; treating them as 1 is left to nextOccurrence().
    EXPECT_EQ(RecurringRule::from(with(base, "interval", Value(2.0)))->interval, 1);
    EXPECT_EQ(RecurringRule::from(with(base, "interval", Value("3")))->interval, 1);
    EXPECT_EQ(RecurringRule::from(with(base, "interval", Value(0)))->interval, 0);
    EXPECT_EQ(RecurringRule::from(with(base, "interval", Value(-4)))->interval, -4);
    // One element of another type makes the whole list absent, so {1, "2"} does not shrink to {1}.
    // Days outside 1 to 7 do pass, in their stored order, because just the element type is
    // checked.
    EXPECT_FALSE(RecurringRule::from(with(base, "daysOfWeek", Value(Array{1, "2"})))->daysOfWeek);
    EXPECT_FALSE(RecurringRule::from(with(base, "daysOfWeek", Value(Array{1.0})))->daysOfWeek);
    EXPECT_EQ(RecurringRule::from(with(base, "daysOfWeek", Value(Array{0, 8, 3})))->daysOfWeek,
              (QList<qint64>{0, 8, 3}));
    EXPECT_FALSE(RecurringRule::from(with(base, "endDate", Value(1'700'000'000)))->endDate);
    EXPECT_FALSE(RecurringRule::from(with(base, "endDate", Value("2025-01-01")))->endDate);
}

TEST(RecurringRuleCodec, WritesEmptyWeekdaysAndLeavesOutAbsentOnes)
{
    // An absent list or end date leaves no key behind, whereas an empty list is written as an
    // empty array. The round trip at the end confirms that the two states stay apart.
    RecurringRule rule{RecurringFrequency::monthly, 3, std::nullopt, std::nullopt};
    EXPECT_EQ(rule.toFirestoreData(), (Map{{"frequency", "monthly"}, {"interval", 3}}));
    rule.daysOfWeek = QList<qint64>{};
    rule.endDate = Timestamp::fromMicros(1'700'000'000'000'001);
    const Map written = rule.toFirestoreData();
    EXPECT_EQ(written, (Map{{"frequency", "monthly"},
                            {"interval", 3},
                            {"daysOfWeek", Array{}},
                            {"endDate", Timestamp::fromMicros(1'700'000'000'000'001)}}));
    EXPECT_EQ(RecurringRule::from(written), rule);
}

TEST(RecurringRuleCodec, JsonFormRequiresFrequencyAndInterval)
{
    const RecurringRule full{RecurringFrequency::yearly, 2, QList<qint64>{7}, Timestamp::fromMicros(99)};
    // The bare rule holds the default interval of 1, and the key check shows that it is written
    // all the same. The decoder depends on that, since it refuses an object without an interval.
    const RecurringRule bare{RecurringFrequency::daily, 1, std::nullopt, std::nullopt};
    EXPECT_EQ(RecurringRule::fromJson(full.toJson()), full);
    EXPECT_EQ(RecurringRule::fromJson(bare.toJson()), bare);
    EXPECT_EQ(keysOf(bare.toJson()), keys({"frequency", "interval"}));
    EXPECT_THROW(RecurringRule::fromJson({{"frequency", "daily"}}), jsoncodec::DecodingError);
    EXPECT_THROW(RecurringRule::fromJson({{"interval", 1}}), jsoncodec::DecodingError);
    // The frequency is case-sensitive here too, and a mixed weekday list throws, where the
    // document reader would just drop the list.
    EXPECT_THROW(RecurringRule::fromJson({{"frequency", "Daily"}, {"interval", 1}}), jsoncodec::DecodingError);
    EXPECT_THROW(RecurringRule::fromJson({{"frequency", "daily"}, {"interval", 1}, {"daysOfWeek", {1, "2"}}}),
                 jsoncodec::DecodingError);
}
