/*
 * Pins the raw strings of the model enumerations, their order, and the conversion from text back
 * to a case. Conversion is exact, and text that matches no case gives an empty result instead of a
 * default. The cases must also work as keys in hashed sets.
 */
#include "ModelTestSupport.h"
#include "models/FriendRequestStatus.h"
#include "models/MKTask.h"
#include "models/ProjectViewMode.h"
#include "models/RecurringFrequency.h"
#include "models/TaskPriority.h"
#include "models/TodaySortMode.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace mk;

// Checked at compile time: the build stops if the task type no longer meets what Today sorting
// requires.
static_assert(TodaySortable<MKTask>);

TEST(Enumerations, RawStringsInCaseOrder)
{
    // Generic over the enumeration, so one helper checks both the strings and the order in which
    // allCases lists them.
    const auto raws = [](const auto& cases) {
        QStringList list;
        for (auto c : cases)
            list.append(rawValue(c));
        return list;
    };
    EXPECT_EQ(raws(allCases<TaskPriority>()), (QStringList{"high", "medium", "low"}));
    EXPECT_EQ(raws(allCases<RecurringFrequency>()), (QStringList{"daily", "weekly", "monthly", "yearly"}));
    EXPECT_EQ(raws(allCases<ProjectViewMode>()), (QStringList{"list", "kanban"}));
    EXPECT_EQ(raws(allCases<FriendRequestStatus>()),
              (QStringList{"pending", "accepted", "declined", "cancelled", "removed"}));
    EXPECT_EQ(raws(allCases<TodaySortMode>()), (QStringList{"Default", "Due Date", "Priority", "Due Time", "Title"}));
}

TEST(Enumerations, TodaySortModeMatchesRawStringsExactly)
{
    EXPECT_EQ(fromRawValue<TodaySortMode>(u"Due Date"), TodaySortMode::dueDate);
    EXPECT_EQ(fromRawValue<TodaySortMode>(u"Default"), TodaySortMode::default_);
    // Differences in case, a missing or trailing space, the empty string and the enumerator's own
    // spelling must all be refused.
    for (const char16_t* text : {u"due date", u"DueDate", u"", u"Due Date ", u"default_"})
        EXPECT_FALSE(fromRawValue<TodaySortMode>(QStringView(text)));
    EXPECT_EQ(fromRawValue<TaskPriority>(u"high"), TaskPriority::high);
    EXPECT_FALSE(fromRawValue<TaskPriority>(u"High"));
}

TEST(Enumerations, KeyHashedContainers)
{
    // The repeated high collapses, leaving two; this needs hashing and equality to agree.
    const QSet<TaskPriority> priorities{TaskPriority::high, TaskPriority::low, TaskPriority::high};
    EXPECT_EQ(priorities.size(), 2);
    EXPECT_TRUE(priorities.contains(TaskPriority::low));
    QSet<TodaySortMode> modes;
    for (TodaySortMode mode : allCases<TodaySortMode>())
        modes.insert(mode);
    EXPECT_EQ(modes.size(), 5);
}
