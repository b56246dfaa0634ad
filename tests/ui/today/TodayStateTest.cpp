// The Today screen's state around its lists: the task-visibility explainer,
// the keyed entries and their diff, the Inbox badge, the footer, the empty
// state's message index and search requests.
#include "TodayTestKit.h"
#include "support/ParamNames.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

struct ExplainerCase {
    const char* name;
    std::optional<int> dueIn; // days from today; none: undated
    const char* project; // "" none; "work" ordinary; "inbox" personal Inbox hidden from Today
    bool includeUpcoming;
    const char* priorityFilter;
    const char* projectFilter;
    bool offered;
};

const ExplainerCase kExplainerCases[] = {
    {"inbox task due today is visible", 0, "", false, "", "__none__", false},
    {"inbox task without date", std::nullopt, "", false, "", "__none__", true},
    {"inbox task in five days without upcoming", 5, "", false, "", "__none__", true},
    {"inbox task in five days with upcoming", 5, "", true, "", "__none__", false},
    {"project filter hides an inbox task", 0, "", false, "", "work", true},
    {"priority filter hides an inbox task", 0, "", false, "high", "__none__", true},
    {"ordinary project next month", 30, "work", false, "", "__none__", false},
    {"ordinary project without date", std::nullopt, "work", false, "", "__none__", true},
    {"personal inbox hidden from Today", 0, "inbox", false, "", "__none__", true},
    {"project the store does not list", 30, "elsewhere", false, "", "__none__", false},
};

class ExplainerTest : public TodayTest, public ::testing::WithParamInterface<ExplainerCase> {};

} // namespace

TEST_P(ExplainerTest, IsOfferedOnlyForAHiddenTaskThatWentToTheInboxOrHasNoDate)
{
    const ExplainerCase& c = GetParam();
    putProject(makeProject("work", "Work", 0, now()));
    Project inbox = makeProject("inbox", "Inbox", 1, now());
    inbox.isPersonalInbox = true;
    inbox.hideFromToday = true;
    putProject(inbox);
    settle();
    TodayModel& m = makeModel();
    m.setIncludeUpcoming(c.includeUpcoming);
    m.setPriorityFilterRaw(c.priorityFilter);
    m.setProjectFilterRaw(c.projectFilter);
    MKTask t = task("new", c.dueIn);
    if (*c.project)
        t.projectId = QString(c.project);

    EXPECT_EQ(m.handleQuickAddedTask(t), c.offered);
    EXPECT_EQ(m.taskVisibilityExplainer().has_value(), c.offered);
    EXPECT_FALSE(m.hasSeenTodayTaskVisibilityExplainer()) << "an offer not yet shown is not spent";
    if (c.offered) {
        m.markTaskVisibilityExplainerShown();
        EXPECT_TRUE(m.hasSeenTodayTaskVisibilityExplainer()) << "spent once shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExplainerTest, ::testing::ValuesIn(kExplainerCases),
                         [](const ::testing::TestParamInfo<ExplainerCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });

TEST_F(TodayTest, TheExplainerIsOfferedOnceAndNeverInTheInbox)
{
    TodayModel& m = makeModel();
    m.setViewMode("inbox");
    EXPECT_FALSE(m.handleQuickAddedTask(task("a", {})));
    EXPECT_FALSE(m.hasSeenTodayTaskVisibilityExplainer());

    m.setViewMode("today");
    ASSERT_TRUE(m.handleQuickAddedTask(task("b", {})));
    const auto& e = *m.taskVisibilityExplainer();
    EXPECT_EQ(e.title, "Where did my task go?");
    EXPECT_EQ(e.message, "Your task was saved, but it went to inbox - here is why:");
    EXPECT_EQ(e.reasons.size(), 2);
    EXPECT_EQ(e.primaryActionLabel, QString("Open Inbox"));
    m.markTaskVisibilityExplainerShown();
    m.clearTaskVisibilityExplainer();
    EXPECT_FALSE(m.handleQuickAddedTask(task("c", {})));
    EXPECT_FALSE(m.taskVisibilityExplainer());
}

TEST_F(TodayTest, OpenInboxShowsTheUndatedListAndDropsTheFiltersThatHidTheTask)
{
    MKTask t = task("hidden", {});
    putOwn(t);
    TodayModel& m = makeModel();
    m.setShowNoDueDateInInbox(false);
    m.setPriorityFilterRaw("high");
    m.setProjectFilterRaw("work");
    m.setSortModeRaw("Title");
    ASSERT_TRUE(m.handleQuickAddedTask(t));

    m.handleTaskVisibilityExplainerAction(TodayTaskVisibilityExplainer::Action::openInbox);
    EXPECT_EQ(m.viewMode(), "inbox");
    EXPECT_TRUE(m.showNoDueDateInInbox());
    EXPECT_EQ(m.priorityFilterRaw(), "");
    EXPECT_EQ(m.projectFilterRaw(), "__none__");
    EXPECT_EQ(m.sortModeRaw(), "Title") << "the order hides nothing";
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"c:No Due Date", "d:hidden", "f:end"}));
}

TEST_F(TodayTest, LoadingShowsUntilTheFirstSnapshot)
{
    Session& s = open("ann");
    TodayModel::Services services;
    services.store = s.store.get();
    services.settings = s.settings.get();
    services.clock = &cloud->clock();
    services.scheduler = &scheduler;
    TodayModel m(services);
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"a:loading", "f:end"}));
    s.store->startListening();
    settle();
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"e:today", "f:end"}));
}

TEST_F(TodayTest, OneChangedTaskChangesOneEntry)
{
    putOwn({task("a", 0, "Alpha"), task("b", 0, "Beta"), task("c", -1, "Gamma")});
    TodayModel& m = makeModel();
    QSignalSpy spy(&m, &TodayModel::entriesChanged);

    MKTask b = *WriteTest::find(ann().store->tasks(), "b");
    b.title = "Beta, renamed";
    b.updatedAt = now();
    ann().store->updateTask(b, false);
    settle();
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(m.lastDiff().changed, QStringList{"d:b"});
    EXPECT_TRUE(m.lastDiff().added.isEmpty());
    EXPECT_FALSE(m.lastDiff().reordered);

    spy.clear();
    ann().store->completeTask(*WriteTest::find(ann().store->tasks(), "c"));
    settle();
    EXPECT_EQ(m.lastDiff().removed, QStringList{"d:c"});
    EXPECT_TRUE(m.lastDiff().changed.isEmpty());
}

TEST_F(TodayTest, TheBadgeBouncesWhenTheInboxGrowsAndOnlyThen)
{
    putOwn(task("first", {}));
    TodayModel& m = makeModel();
    ASSERT_EQ(m.inboxCount(), 1);
    EXPECT_FALSE(m.inboxBadgeBounce());

    putOwn({task("second", {}), task("third", 2)});
    EXPECT_EQ(m.inboxCount(), 3);
    EXPECT_TRUE(m.inboxBadgeBounce());
    scheduler.advance(299);
    EXPECT_TRUE(m.inboxBadgeBounce());
    scheduler.advance(1);
    EXPECT_FALSE(m.inboxBadgeBounce());

    ann().store->completeTask(*WriteTest::find(ann().store->tasks(), "second"));
    settle();
    EXPECT_EQ(m.inboxCount(), 2);
    EXPECT_FALSE(m.inboxBadgeBounce()) << "a shrinking Inbox does not bounce";
}

TEST_F(TodayTest, FooterShowsTheNewestUndoEntryOrTheHistoryLink)
{
    putOwn({task("a", 0), task("b", 0), task("c", 0)});
    TodayModel& m = makeModel();
    struct Row {
        int entries;
        bool banner;
        bool undoAll;
    };
    EXPECT_FALSE(m.footerFace().showsBanner);
    for (const char* id : {"a", "b", "c"})
        m.completeWithUndo(*WriteTest::find(ann().store->tasks(), id));
    const auto face = m.footerFace();
    EXPECT_TRUE(face.showsBanner);
    EXPECT_EQ(face.message, "Task completed");
    EXPECT_EQ(face.queueCount, 3);
    EXPECT_TRUE(face.offersUndoAll);

    m.undoLast();
    EXPECT_EQ(m.footerFace().queueCount, 2);
    m.undoLast();
    EXPECT_EQ(m.footerFace().queueCount, 1);
    EXPECT_FALSE(m.footerFace().offersUndoAll) << "one entry: Undo only";
    m.undoAll();
    EXPECT_FALSE(m.footerFace().showsBanner);

    m.viewHistory();
    EXPECT_EQ(nav.selection(), MacSidebarItem::history);
}

TEST_F(TodayTest, EverySwitchOfModeDrawsANewMessageIndexAndNothingElseDoes)
{
    int draws = 0;
    TodayModel& m = makeModel([&] { return 7 + draws++; });
    EXPECT_EQ(m.emptyStateIndex(), 7);
    putOwn(task("x", 0));
    EXPECT_EQ(m.emptyStateIndex(), 7) << "a list change keeps the message";
    m.setViewMode("inbox");
    EXPECT_EQ(m.emptyStateIndex(), 8);
    m.setViewMode("today");
    EXPECT_EQ(m.emptyStateIndex(), 9);
    EXPECT_EQ(draws, 3);
}

TEST_F(TodayTest, ASearchRequestIsConsumedOnceWhenTodayIsSelected)
{
    nav.setSelection(MacSidebarItem::projects);
    TodayModel& m = makeModel();
    QSignalSpy opened(&m, &TodayModel::searchRequested);
    nav.requestSearch();
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(nav.pendingSearch());
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1);

    nav.setSelection(MacSidebarItem::projects);
    nav.setPendingSearch(true);
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1) << "the request waits for Today";
    EXPECT_TRUE(nav.pendingSearch());
}

TEST_F(TodayTest, AtMidnightTheListsAndTheDateMoveToTheNewDay)
{
    putOwn(task("soon", 1));
    TodayModel& m = makeModel();
    ASSERT_TRUE(m.todayList().isEmpty());
    const QString before = m.dateString();
    cloud->clock().set(berlin(2026, 1, 15, 0, 0).addSeconds(1));
    scheduler.advance(12 * 3600 * 1000 + 1000);
    ASSERT_EQ(m.todayList().size(), 1);
    EXPECT_EQ(m.todayList().first().id, "soon");
    EXPECT_NE(m.dateString(), before);
}
