// Every list screen takes the store's signals of one turn of the event loop
// together: several completions in one turn are announced once, when the turn
// ends, and what the screen then shows holds all of them.
#include "today/TodayTestKit.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "support/ParamNames.h"
#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarStore.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistoryStore.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/stats/StatsScreenModel.h"
#include "ui/stats/StatsStore.h"
#include "ui/today/SearchModel.h"
#include "ui/today/SearchStore.h"

#include <algorithm>

using namespace mk;
using namespace mk::test;

namespace {

// A screen's model, a count of what it announced, and whether it shows all
// three completions.
struct Screen {
    // The narrow store interface the model reads, where it has one; it goes
    // after the model.
    std::unique_ptr<QObject> door;
    // Has to stay declared after door: members are destroyed in reverse order, so swapping the two
    // would destroy the store interface while the model still exists.
    std::unique_ptr<QObject> model;
    // Holds a raw pointer to the model, so it may be called only while this Screen owns it. Moving
    // the Screen is fine, as the model stays where it is on the heap.
    std::function<bool()> showsAllDone;
};

struct ScreenCase {
    const char* name;
    // Builds the screen over the given store and must return with `announced` at 0. The counter is
    // kept by reference, so it has to outlive the screen.
    std::function<Screen(FirestoreService& store, Settings& settings, const Clock& clock, int& announced)> make;
};

// Connects the counter, hands the model over to the screen and returns a typed pointer to it,
// since Screen itself keeps only a QObject.
template <typename Model, typename Signal>
Model* counted(Screen& screen, std::unique_ptr<Model> model, Signal signal, int& announced)
{
    Model* m = model.get();
    QObject::connect(m, signal, [&announced] { ++announced; });
    screen.model = std::move(model);
    return m;
}

// Counts completed tasks only, so a list of three with one still open gives 2.
int doneAmong(const QList<MKTask>& tasks)
{
    return int(std::count_if(tasks.begin(), tasks.end(), [](const MKTask& t) { return t.isCompleted; }));
}

MK_PRINT_ROW_AS(ScreenCase, name)

class ListScreensOncePerTurnTest : public TodayTest, public testing::WithParamInterface<ScreenCase> {};

const ScreenCase kScreens[] = {
    {"ProjectDetail",
     [](FirestoreService& store, Settings& settings, const Clock& clock, int& announced) {
         Screen s;
         auto* m = counted(s, std::make_unique<ProjectDetailModel>(store, settings, clock, std::nullopt),
                           &ProjectDetailModel::changed, announced);
         // Both counts are needed: three completed alone would not show that no task is still
         // listed as active.
         s.showsAllDone = [m] { return m->completedCount() == 3 && m->activeCount() == 0; };
         return s;
     }},
    {"Calendar",
     [](FirestoreService& store, Settings& settings, const Clock& clock, int& announced) {
         Screen s;
         auto* tasks = new FirestoreCalendarStore(store);
         // The door owns the store from here on; the typed pointer is kept because the model's
         // constructor needs more than a QObject.
         s.door.reset(tasks);
         auto* m = counted(
             s, std::make_unique<CalendarModel>(*tasks, settings, clock, Calendar(QStringLiteral("Europe/Berlin"))),
             &CalendarModel::changed, announced);
         m->selectToday();
         // Selecting a day may announce a change of its own, so the count starts again from 0 for
         // the completions.
         announced = 0;
         s.showsAllDone = [m] { return doneAmong(m->selectedDateTasks()) == 3; };
         return s;
     }},
    {"Search",
     [](FirestoreService& store, Settings&, const Clock&, int& announced) {
         Screen s;
         auto* m = counted(s, std::make_unique<SearchModel>(FirestoreSearchStore::over(store)),
                           &SearchModel::entriesChanged, announced);
         // The test's tasks are "errand a", "errand b" and "errand c", so one query matches all
         // three.
         m->setQuery(QStringLiteral("errand"));
         announced = 0;
         s.showsAllDone = [m] { return doneAmong(m->taskResults()) == 3; };
         return s;
     }},
    {"History",
     [](FirestoreService& store, Settings&, const Clock& clock, int& announced) {
         Screen s;
         auto* history = new FirestoreHistoryStore(store);
         s.door.reset(history);
         auto* m = counted(s,
                           std::make_unique<HistoryModel>(*history, clock, Calendar(QStringLiteral("Europe/Berlin")),
                                                          HistoryModel::kCompleted),
                           &HistoryModel::changed, announced);
         // The model is built with kCompleted, so the length of its filtered list is taken as the
         // number of completions shown.
         s.showsAllDone = [m] { return m->filteredTasks().size() == 3; };
         return s;
     }},
    {"Statistics",
     [](FirestoreService& store, Settings&, const Clock& clock, int& announced) {
         Screen s;
         auto* stats = new FirestoreStatsStore(store);
         s.door.reset(stats);
         auto* m = counted(s, std::make_unique<StatsScreenModel>(*stats, &clock), &StatsScreenModel::changed,
                           announced);
         s.showsAllDone = [m] {
             // The figure is read as displayed text, hence the comparison with "0" and not with a
             // number.
             return m->state().value(QStringLiteral("Today"), QStringLiteral("Remaining")) == QStringLiteral("0");
         };
         return s;
     }},
};

} // namespace

TEST_P(ListScreensOncePerTurnTest, SeveralStoreSignalsInOneTurnAreTakenOnce)
{
    putOwn({task("a", 0, "errand a"), task("b", 0, "errand b"), task("c", 0, "errand c")});
    FirestoreService& store = *ann().store;
    int announced = 0;
    Screen screen = GetParam().make(store, *ann().settings, cloud->clock(), announced);
    // Anything left over from building the screen would spoil the comparison with 1 below, so the
    // test stops here.
    ASSERT_EQ(announced, 0);

    // Held as a list of its own, because completing a task may change the store's list while the
    // loop is walking it.
    const QList<MKTask> open = store.tasks();
    for (const MKTask& t : open)
        store.parts().completion.completeTask(t);
    EXPECT_EQ(announced, 0) << "nothing is announced before the turn ends";
    // Delivers the queued calls waiting for any receiver in this thread and nothing else, which
    // stands for the end of the turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Three completions must give 1 here; a screen that answered each signal by itself would give
    // 3.
    EXPECT_EQ(announced, 1) << "the turn's signals are announced once";

    // The contents are read after settling, but the count had to be checked before, as later
    // events could raise it.
    settle();
    EXPECT_TRUE(screen.showsAllDone());
}

INSTANTIATE_TEST_SUITE_P(Screens, ListScreensOncePerTurnTest, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });
