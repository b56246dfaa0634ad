/*
 * Pins how a board column's key becomes its heading, how a typed heading becomes a key, and which
 * three keys a new board starts with.
 */
#include "ui/projects/KanbanColumnNames.h"

#include <gtest/gtest.h>

namespace mk {
namespace {

TEST(KanbanColumnNamesTest, TitlesAndKeysFollowOneRule)
{
    struct Case {
        QString key;
        QString title;
    };
    // Only the exact key inProgress gains a space: inprogress merely gets a capital and becomes
    // Inprogress. An empty key stays empty.
    const Case titles[] = {
        {QStringLiteral("todo"), QStringLiteral("To Do")},
        {QStringLiteral("inProgress"), QStringLiteral("In Progress")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("Done"), QStringLiteral("Done")},
        {QStringLiteral("inreview"), QStringLiteral("Inreview")},
        {QStringLiteral("inprogress"), QStringLiteral("Inprogress")},
        {QString(), QString()},
        {QStringLiteral("\U0001D41Aabc"), QStringLiteral("\U0001D41Aabc")},
    };
    for (const Case& c : titles)
        EXPECT_EQ(KanbanColumnNames::displayName(c.key), c.title) << c.key.toStdString();

    // Spaces are dropped but a tab stays, and the way back is lossy: In Review becomes inreview,
    // which displays as Inreview.
    EXPECT_EQ(KanbanColumnNames::keyForName(QStringLiteral("In Review")), QStringLiteral("inreview"));
    EXPECT_EQ(KanbanColumnNames::keyForName(QStringLiteral("To Do")), QStringLiteral("todo"));
    EXPECT_EQ(KanbanColumnNames::keyForName(QStringLiteral("A\tB")), QStringLiteral("a\tb"));
    EXPECT_EQ(KanbanColumnNames::defaultColumns(),
              (QStringList{QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")}));
}

} // namespace
} // namespace mk
