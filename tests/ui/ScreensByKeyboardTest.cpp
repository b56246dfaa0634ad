// Each screen with the keyboard alone: Tab reaches every control in the
// order the screen reads, once round, and the ring shows on each control it
// reaches, in every mode.
#include "ui/KeyboardWalk.h"
#include "ui/calendar/CalendarScreenFixture.h"

#include "store/Records.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/notes/MacNotesView.h"

#include <QApplication>

#include <functional>
#include <ostream>

namespace mk::test {
namespace {

// One row of the screen table: how to build a screen over the fixture's services, and the object
// names its controls must be reached by.
struct ScreenCase {
    const char* name;
    std::function<QWidget*(const TaskRowServices&, AlertPresenter*, ConfirmationPresenter*, SheetPresenter*, Desktop*)>
        make;
    // The controls as the screen reads: top down, then along the line.
    QStringList readingOrder;
};

struct ScreenInMode {
    ScreenCase screen;
    const char* modeName;
    AppearanceMode mode;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in failure messages;
// the struct holds a std::function and has no output operator of its own.
void PrintTo(const ScreenInMode& c, std::ostream* out)
{
    *out << c.screen.name << c.modeName;
}

// Joins two plain words, as in "CalendarDark". GoogleTest accepts only letters, digits and
// underscores here, and the names must differ from one another, so a new screen's name must keep
// to both rules.
std::string caseName(const ::testing::TestParamInfo<ScreenInMode>& param)
{
    return std::string(param.param.screen.name) + param.param.modeName;
}

// One of each thing a screen lists: a task done yesterday, one in the
// trash and a note.
class ScreensByKeyboard : public CalendarScreenFixture, public ::testing::WithParamInterface<ScreenInMode> {
protected:
    // The base fixture is set up first because the records below are written through it. The wait
    // at the end makes sure the note has reached the store before a screen is built, since a notes
    // list without rows would have no row to tab to.
    void SetUp() override
    {
        CalendarScreenFixture::SetUp();
        MKTask done = due(QStringLiteral("done"), berlin(2026, 3, 4, 9), true);
        MKTask gone = makeTask(QStringLiteral("gone"), QStringLiteral("Gone"), berlin(2026, 3, 1));
        gone.isDeleted = true;
        gone.deletedAt = berlin(2026, 3, 2);
        storeTasks({done, gone});
        put("mk_users/alice/notes/n1", makeNote("n1", "Shopping", 0, berlin(2026, 3, 1)).toFirestoreData());
        ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->notes().size() == 1; }, 10000));
    }
};

TEST_P(ScreensByKeyboard, TabWalksTheScreenInReadingOrderWithTheRingOnEachControl)
{
    // The mode is set on the window before the screen is made, so the screen is built in the mode
    // under test.
    setEnvironmentAppearanceMode(window.get(), GetParam().mode);
    QWidget* screen = present(GetParam().screen.make(rows, &alerts, &confirmations, &sheets, &desktop));
    const QStringList& order = GetParam().screen.readingOrder;
    auto* first = screen->findChild<QWidget*>(order.first());
    ASSERT_TRUE(first);
    // Focus arrives with the Tab reason, as from a real key press, so that the first control is
    // judged like those the walk reaches after it.
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    // The count is four above the number of controls, 11 for the calendar's seven, which leaves
    // room for a control that the reading order does not list to show up in the comparison.
    const KeyboardWalk forth = walkByTab(first, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});

    // Shift+Tab from the first control wraps to the last one, so the expected order keeps the
    // first name and reverses the rest: A, B, C becomes A, C, B.
    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(first, int(order.size()) + 4, true).reached, backwards);
}

// The names are looked up with findChild or compared with what the walk reached, so a control that
// is renamed, added or moved on a screen needs its row changed here too.
const ScreenCase kScreens[] = {
    {"Calendar",
     [](const TaskRowServices& rows, AlertPresenter*, ConfirmationPresenter* confirmations, SheetPresenter*,
        Desktop*) -> QWidget* { return new CalendarView(rows, confirmations); },
     {"calendar_button_showCompleted", "calendar_button_previousMonth", "calendar_button_monthTitle",
      "calendar_button_nextMonth", "calendar_grid", "calendar_button_addTask", "calendar_button_addTaskEmpty"}},
    {"History",
     [](const TaskRowServices& rows, AlertPresenter* alerts, ConfirmationPresenter* confirmations, SheetPresenter*,
        Desktop*) -> QWidget* {
         return new CompletedHistoryView({rows, alerts, confirmations}, HistoryModel::kCompleted);
     },
     {"history_list", "component_button_checkbox", "Pick a Date", "Move to Project", "Quick Edit"}},
    {"RecentlyDeleted",
     [](const TaskRowServices& rows, AlertPresenter* alerts, ConfirmationPresenter* confirmations, SheetPresenter*,
        Desktop*) -> QWidget* {
         return new CompletedHistoryView({rows, alerts, confirmations}, HistoryModel::kDeleted);
     },
     {"history_list", "history_button_emptyTrash", "history_button_restore"}},
    {"Notes",
     [](const TaskRowServices& rows, AlertPresenter*, ConfirmationPresenter* confirmations, SheetPresenter*,
        Desktop*) -> QWidget* { return new MacNotesView(rows, confirmations); },
     {"macNotes_list", "notes_button_noteRow", "macNotes_button_newNote"}},
};

// Pairs the four screens with the three modes, which gives 12 cases. A screen added to the table
// gets its three cases without further changes.
std::vector<ScreenInMode> everyScreenInEveryMode()
{
    std::vector<ScreenInMode> cases;
    for (const ScreenCase& screen : kScreens)
        for (const auto& [name, mode] :
             {std::pair{"Dark", AppearanceMode::dark}, std::pair{"Medium", AppearanceMode::medium},
              std::pair{"Light", AppearanceMode::light}})
            cases.push_back({screen, name, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreensByKeyboard, ::testing::ValuesIn(everyScreenInEveryMode()), caseName);

} // namespace
} // namespace mk::test
