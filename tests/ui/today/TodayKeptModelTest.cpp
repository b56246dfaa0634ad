// A Today model kept while no screen shows it and then reopened is what a
// model made afresh at that moment is: the same entries (each task's value),
// lists, Inbox count, list keys and view state, after edits of every kind
// made while it rested (here, on another device, in a shared project, many
// at once, read in between), the day changing with or without its timer,
// settings and projects changed, and a screen left in another state.
// Reopening after nothing changed computes nothing.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TodayEdits.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;

namespace {

// Rests a model, changes the world around it, reopens it and compares it with a newly made one.
// Each case holds two callbacks: one sets the screen up before rest(), the other edits the store,
// the cloud, the clock or the settings before reopen(). A Face copies what a screen would read
// from each model, and the two copies are compared field by field. Work counters read just before
// reopening show what reopening itself cost. The class is declared ahead of its body because the
// callbacks take it by reference.
class TodayKeptModelTest;

struct KeptCase {
    const char* name;
    // The screen's state before it is left, and what happens while it rests.
    std::function<void(TodayKeptModelTest&, TodayModel&)> before;
    // Either callback may be empty; the test then skips it, so a case fills in only the stage it
    // is about.
    std::function<void(TodayKeptModelTest&, TodayModel&)> whileResting;
    // Nothing to take: reopening walks and computes nothing.
    bool computesNothing = false;
};

void PrintTo(const KeptCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a screen reads of a model, copied out before a fresh model is made
// beside it (making one may move the store's query on).
struct Face {
    QList<TodayEntry> entries;
    // Owns the task copies that entries point to. Holding each one by unique_ptr keeps its address
    // fixed while the vector grows; tasks stored by value would move and leave the pointers
    // dangling.
    std::vector<std::unique_ptr<MKTask>> tasks;
    QList<MKTask> today;
    QList<MKTask> upcoming;
    int inboxCount = 0;
    QString viewMode;
    bool filterBar = false;
    bool offer = false;
    bool bounce = false;
    int messageIndex = 0;
    TodayModel::FooterFace footer;
    QStringList told;
    QStringList keys;
    QList<qsizetype> others;

    explicit Face(const TodayModel& m)
    {
        for (const TodayEntry& e : m.entries()) {
            TodayEntry copy = e;
            // Entries without a task keep their null pointer. For the others the pointer is turned
            // to the copy, so a later change to the model's task cannot reach this Face.
            if (e.task) {
                tasks.push_back(std::make_unique<MKTask>(*e.task));
                copy.task = tasks.back().get();
            }
            entries.append(copy);
        }
        today = m.todayList();
        upcoming = m.upcomingList();
        inboxCount = m.inboxCount();
        viewMode = m.viewMode();
        filterBar = m.showFilterBar();
        offer = m.taskVisibilityExplainer().has_value();
        bounce = m.inboxBadgeBounce();
        messageIndex = m.emptyStateIndex();
        footer = m.footerFace();
        told = m.lastDiff().added;
        const TodayModel::ListKeys& held = m.listKeys([](const TodayEntry& e) { return e.id(); });
        keys = held.keys;
        others = held.others;
    }
};

// The using lines make inherited members public, because the callbacks in kCases and changeTitle
// are not members of the fixture and could not reach them otherwise.
class TodayKeptModelTest : public TodayEditsWorld<TodayTest>, public testing::WithParamInterface<KeptCase> {
public:
    using StoreTest::now;
    using StoreTest::remove;
    using StoreTest::settle;
    using TodayEditsWorld::at;
    using TodayEditsWorld::editServices;
    using TodayEditsWorld::moveClock;
    using TodayTest::scheduler;
    using TodayTest::task;
    using WriteTest::putTask;

    FirestoreService& store() { return *ann().store; }

    // A copy of a task the Today list shows, else of any own task.
    MKTask onToday(const TodayModel& m, int nth = 0)
    {
        // nth wraps round the list: with three tasks shown, 4 gives the one at index 1. When Today
        // is empty, nth indexes the own tasks directly and must be in range.
        const QList<MKTask> today = m.todayList();
        return today.isEmpty() ? store().tasks().at(nth) : today.at(nth % today.size());
    }

    void setSetting(const auto& key, const auto& value) { ann().settings->set(key, value); }

    // The next day at noon, as a machine waking from sleep finds it.
    void nextDay()
    {
        // The day count goes up before at() is asked for noon, so offset 0 means the new day. Only
        // the clock moves here; timers wait until a case advances the scheduler.
        ++m_day;
        cloud->clock().set(at(0, 12, 0));
    }

    TodayModel::Services services()
    {
        TodayModel::Services s = modelServices();
        s.nav = &nav;
        // The fixed 7 makes the reopened and the new model land on the same message, while draws
        // counts the calls. The callback captures the fixture, which must therefore outlive every
        // model given these services.
        s.random = [this] {
            ++draws;
            return 7;
        };
        return s;
    }

    int draws = 0;
};

void changeTitle(TodayKeptModelTest& t, const MKTask& task, const QString& title)
{
    MKTask edited = task;
    edited.title = title;
    edited.updatedAt = t.now();
    t.store().updateTask(edited, false);
}

// The test settles after each callback, so a case settles by itself only where something has to be
// read or timed in between.
const KeptCase kCases[] = {
    {"nothing changed", {}, {}, true},
    {"a task edited here", {}, [](auto& t, auto& m) { changeTitle(t, t.onToday(m), "Zz renamed"); }},
    {"a task completed here", {}, [](auto& t, auto& m) { t.store().parts().completion.completeTask(t.onToday(m)); }},
    {"a task deleted here", {}, [](auto& t, auto& m) { t.store().deleteTask(t.onToday(m, 1)); }},
    {"a task added for today", {}, [](auto& t, auto&) { t.store().addTask(t.task("new", 0, "Aa new"), false); }},
    {"another device edits one task and deletes another",
     {},
     [](auto& t, auto& m) {
         MKTask edited = t.onToday(m);
         edited.dueDate = t.at(2, 9, 0);
         // Five seconds ahead of the test clock, so this copy is later than anything stamped with
         // the current time.
         edited.updatedAt = t.now().addSeconds(5);
         t.putTask("mk_users/ann/tasks/" + edited.id, edited);
         // nth wraps, so index 2 is a different task from index 0 only while Today shows at least
         // three.
         t.remove("mk_users/ann/tasks/" + t.onToday(m, 2).id);
     }},
    {"a shared project's task changes elsewhere",
     {},
     [](auto& t, auto&) {
         MKTask shared = t.store().sharedProjectTasks().value(TodayEdits::kShared).value(0);
         shared.dueDate = t.at(0, 9, 0);
         shared.title = QStringLiteral("Aa shared");
         shared.updatedAt = t.now().addSeconds(5);
         t.putTask("mk_shared_projects/sp/tasks/" + shared.id, shared);
     }},
    {"a hundred tasks come from elsewhere",
     {},
     [](auto& t, auto&) {
         // i % 3 spreads the tasks over today and the next two days, which puts 34 of the 100 on
         // today.
         for (int i = 0; i < 100; ++i)
             t.putTask(QStringLiteral("mk_users/ann/tasks/b%1").arg(i), t.task(QStringLiteral("b%1").arg(i), i % 3));
     }},
    {"edits read in between",
     {},
     [](auto& t, auto& m) {
         // One undated task arrives before the read and one after it. Reading makes the resting
         // model answer with the first edits, and reopening must still pick up the later ones.
         t.store().addTask(t.task("inbox1", std::nullopt), false);
         t.settle();
         (void)m.entries();
         changeTitle(t, t.onToday(m), "Aa read");
         t.store().addTask(t.task("inbox2", std::nullopt), false);
     }},
    {"the day rolled over",
     {},
     [](auto& t, auto&) {
         t.nextDay();
         // A full day in milliseconds, so a timer set for the next midnight is sure to fire. The
         // clock was moved first, so the timer finds the new day when it runs.
         t.scheduler.advance(24 * 3600 * 1000);
     }},
    {"the day changed before its timer ran", {}, [](auto& t, auto&) { t.nextDay(); }},
    {"the sort changed", {}, [](auto& t, auto&) { t.setSetting(todayKeys::sortMode, QStringLiteral("Title")); }},
    {"the coming days turned on", {}, [](auto& t, auto&) { t.setSetting(todayKeys::includeUpcoming, true); }},
    {"a priority filter set",
     {},
     [](auto& t, auto&) { t.setSetting(todayKeys::priorityFilter, QStringLiteral("high")); }},
    {"a project hidden from Today",
     {},
     [](auto& t, auto&) {
         for (Project p : t.store().projects())
             if (p.id == QStringLiteral("work")) {
                 // The flag is set on the loop's own copy, so only updateProject brings the change
                 // to the store.
                 p.hideFromToday = true;
                 t.store().updateProject(p);
             }
     }},
    {"left in the Inbox", [](auto&, auto& m) { m.setViewMode(QStringLiteral("inbox")); }, {}},
    {"left with the filter strip and an offer",
     [](auto& t, auto& m) {
         // Both belong to the visit that ended, so reopening must bring them back to what a new
         // model starts with.
         m.setShowFilterBar(true);
         m.handleQuickAddedTask(t.task("undated", std::nullopt));
     },
     {}},
    {"random edits of every kind",
     {},
     [](auto& t, auto&) {
         // Fixed seeds repeat the same edits and clock moves in every run, so a failure can be
         // reproduced.
         TodayEdits edits(t.editServices(&t.store()), 6311);
         QRandomGenerator days(6311);
         std::string steps;
         for (int turn = 0; turn < 12; ++turn) {
             steps += edits.turn();
             // The clock may move before the settle, while the timer runs only after it, so edits
             // can arrive on a new day that the day timer has not yet announced.
             const bool rolled = t.moveClock(days, steps);
             t.settle();
             if (rolled)
                 t.scheduler.advance(24 * 3600 * 1000);
         }
     }},
};

} // namespace

TEST_P(TodayKeptModelTest, ReopenedItIsWhatAModelMadeAfreshIs)
{
    const KeptCase& c = GetParam();
    putWorld();
    TodayEdits(editServices(nullptr), 6310).putStartingTasks();
    settle();
    setSetting(todayKeys::upcomingDays, 3);
    auto kept = std::make_unique<TodayModel>(services());
    if (c.before)
        c.before(*this, *kept);
    settle();

    kept->rest();
    if (c.whileResting)
        c.whileResting(*this, *kept);
    settle();
    // Read after the resting edits have settled, so any growth in the sum comes from reopen()
    // alone.
    const quint64 work = kept->fullRecomputes() + kept->rowWalks() + kept->rowSteps() + kept->entriesCompared();
    const int drawn = draws;
    kept->reopen();
    if (c.computesNothing) {
        EXPECT_EQ(kept->fullRecomputes() + kept->rowWalks() + kept->rowSteps() + kept->entriesCompared(), work);
    }
    const Face reopened(*kept);
    // Checked before the second model exists, because that model shares the same counter.
    EXPECT_EQ(draws, drawn + 1) << "the zero screen's message is drawn again";

    const TodayModel made(services());
    const Face fresh(made);
    // Has to hold before the loop, which uses the new model's positions to index the reopened
    // entries.
    ASSERT_EQ(idsOfEntries(reopened.entries), idsOfEntries(fresh.entries));
    for (qsizetype i = 0; i < fresh.entries.size(); ++i)
        EXPECT_TRUE(reopened.entries[i] == fresh.entries[i]) << "entry " << i;
    EXPECT_EQ(idsOf(reopened.today), idsOf(fresh.today));
    EXPECT_TRUE(reopened.today == fresh.today);
    EXPECT_TRUE(reopened.upcoming == fresh.upcoming);
    EXPECT_EQ(reopened.inboxCount, fresh.inboxCount);
    EXPECT_EQ(reopened.viewMode, fresh.viewMode);
    EXPECT_EQ(reopened.filterBar, fresh.filterBar);
    EXPECT_EQ(reopened.offer, fresh.offer);
    EXPECT_EQ(reopened.bounce, fresh.bounce);
    EXPECT_EQ(reopened.messageIndex, fresh.messageIndex);
    EXPECT_TRUE(reopened.footer == fresh.footer);
    EXPECT_EQ(reopened.told, fresh.told) << "a screen reading what changed finds every entry new";
    EXPECT_EQ(reopened.keys, fresh.keys);
    EXPECT_EQ(reopened.others, fresh.others);
}

INSTANTIATE_TEST_SUITE_P(WhileResting, TodayKeptModelTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeptCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });
