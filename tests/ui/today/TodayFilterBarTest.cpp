// The filter strip's menus write exactly their stored values, mark the
// current choice, and the chips and Clear follow the settings.
#include "TodayTestKit.h"
#include "ui/today/TodayFilterBar.h"

#include <QMenu>

using namespace mk;
using namespace mk::test;

namespace {

// Drives a filter bar built over a real model and checks both directions: what a menu entry writes
// to the settings, and what the chips show once a setting has changed. Entries are found by their
// visible text and triggered as a click would, and the menus are filled again before their marks
// are read from each action's data.
class TodayFilterBarTest : public TodayTest {
protected:
    // Gives the first entry with exactly this text, so of two projects with one name only the
    // first can be reached here; the second is picked by position.
    static QAction* item(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Gathers every marked entry rather than stopping at the first, so comparing with a one-item
    // list also proves that nothing else is marked.
    static QStringList marked(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->data().toBool())
                out.append(a->text());
        return out;
    }
};

} // namespace

TEST_F(TodayFilterBarTest, EachMenuEntryWritesItsStoredValue)
{
    putProject(makeProject("work", "Work", 0, now()));
    putProject(makeProject("home", "Work", 1, now()));
    settle();
    TodayModel& m = makeModel();
    TodayFilterBar bar(m);
    struct Row {
        QToolButton* chip;
        const char* entry;
        QString key;
        const char* stored;
        const char* chipText;
    };
    // The empty text means different things by key: for the project filter it selects the Inbox,
    // and "__none__" means no filter, while for the priority filter it means no filter.
    const Row rows[] = {
        {bar.projectChip(), "Inbox", todayKeys::projectFilter, "", "Inbox"},
        {bar.projectChip(), "All Projects", todayKeys::projectFilter, "__none__", "Project"},
        {bar.priorityChip(), "High", todayKeys::priorityFilter, "high", "High"},
        {bar.priorityChip(), "All Priorities", todayKeys::priorityFilter, "", "Priority"},
        {bar.sortChip(), "Due Time", todayKeys::sortMode, "Due Time", "Due Time"},
        {bar.sortChip(), "Default", todayKeys::sortMode, "Default", "Default"},
    };
    for (const Row& r : rows) {
        bar.fillMenus();
        QAction* a = item(TodayFilterBar::menuOf(r.chip), r.entry);
        ASSERT_NE(a, nullptr) << r.entry;
        a->trigger();
        // "unset" is none of the stored values in the table, so a key that was never written
        // cannot pass for one holding the empty text.
        EXPECT_EQ(ann().settings->stringValue(r.key, "unset"), r.stored) << r.entry;
        EXPECT_EQ(r.chip->text(), r.chipText) << r.entry;
        bar.fillMenus();
        EXPECT_EQ(marked(TodayFilterBar::menuOf(r.chip)), QStringList{r.entry}) << r.entry;
    }

    // Two projects of one name are two entries, each marked for its own id.
    bar.fillMenus();
    QStringList names;
    for (QAction* a : TodayFilterBar::menuOf(bar.projectChip())->actions())
        names.append(a->text());
    EXPECT_EQ(names, QStringList({"All Projects", "Inbox", "Work", "Work"}));
    TodayFilterBar::menuOf(bar.projectChip())->actions().at(3)->trigger();
    EXPECT_EQ(m.projectFilterRaw(), "home");
    bar.fillMenus();
    EXPECT_FALSE(TodayFilterBar::menuOf(bar.projectChip())->actions().at(2)->data().toBool());
    EXPECT_TRUE(TodayFilterBar::menuOf(bar.projectChip())->actions().at(3)->data().toBool());
}

TEST_F(TodayFilterBarTest, ChipsAndClearFollowTheSettings)
{
    TodayModel& m = makeModel();
    TodayFilterBar bar(m);
    EXPECT_TRUE(bar.projectChip()->isHidden()) << "no projects, no project chip";
    EXPECT_TRUE(bar.clearButton()->isHidden());
    m.setSortModeRaw("Sideways");
    EXPECT_EQ(bar.sortChip()->text(), "Default");
    EXPECT_FALSE(TodayFilterBar::isActive(bar.sortChip()));
    EXPECT_TRUE(bar.clearButton()->isHidden()) << "an unknown order is no filter";
    m.setProjectFilterRaw("gone");
    EXPECT_FALSE(bar.clearButton()->isHidden()) << "a stored project filter counts without a chip";
    bar.clearButton()->click();
    // The model held the unknown "Sideways" until here, so Clear rewrites the sort as well as the
    // project filter.
    EXPECT_EQ(m.sortModeRaw(), "Default");
    EXPECT_EQ(m.projectFilterRaw(), "__none__");
    EXPECT_TRUE(bar.clearButton()->isHidden());
}
