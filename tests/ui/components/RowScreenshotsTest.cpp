// Pictures of rows in their states, in each appearance mode, for a person to
// look at. Runs only when MK_SHOTS_DIR names a folder to write them to:
//   MK_SHOTS_DIR=/tmp/shots QT_QPA_PLATFORM=offscreen tests_ui --gtest_filter='RowScreenshots*'
#include "RowTestHost.h"
#include "ui/components/NoteRow.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/ThemedBackground.h"
#include "ui/components/UndoToast.h"

#include <QDir>
#include <QScrollArea>

namespace mk::test {
namespace {

// Takes its store, virtual clock and row bindings from RowTestHost, so the pictures show rows
// wired the way a list wires them.
class RowScreenshots : public RowTestHost {};

// Builds one page per mode from the same eight tasks, brings three rows into states that need
// interaction, and saves a picture. Apart from a few checks that the page is ready, nothing judges
// the result; that is left to whoever looks at the files.
TEST_F(RowScreenshots, EveryStateInEveryMode)
{
    const QString dir = qEnvironmentVariable("MK_SHOTS_DIR");
    // An unset and an empty variable are treated alike, so an ordinary run skips before any data
    // is written.
    if (dir.isEmpty())
        GTEST_SKIP() << "set MK_SHOTS_DIR to take the pictures";
    QDir().mkpath(dir);

    Project garden = makeProject("p1", "Garden", 0, now());
    garden.color = QStringLiteral("green");
    put("mk_users/ann/projects/p1", garden.toFirestoreData());

    MKTask plain = plainTask("a1", "Call the plumber");
    // The title holds both markup and a link, so the picture shows whether the tags appear as
    // typed.
    MKTask rich = plainTask(
        "a2", "Review the <b>budget</b> draft https://docs.example.com/budget/2026 before the meeting with the team");
    rich.priority = TaskPriority::high;
    // The fixture's clock stands at 11 March 2026, 15:00 in Berlin, so this date is two days past,
    // the 11th is today and the 12th is tomorrow.
    rich.dueDate = berlin(2026, 3, 9);
    rich.dueTime = QStringLiteral("14:30");
    rich.projectId = QStringLiteral("p1");
    rich.recurringRule = RecurringRule{};
    // Two of three done, so the row has partial progress to show.
    rich.subtasks = QList<SubTask>{{"s1", "One", true}, {"s2", "Two", true}, {"s3", "Three", false}};
    rich.assigneeNames = QMap<QString, QString>{{"u1", "Ann"}, {"u2", "Bea"}, {"u3", "Cy"}, {"u4", "Dee"}};
    MKTask low = plainTask("a3", "Tomorrow, low priority");
    low.priority = TaskPriority::low;
    low.dueDate = berlin(2026, 3, 12);
    MKTask done = plainTask("a4", "Finished https://example.com/x");
    done.isCompleted = true;
    done.completedAt = now();
    done.dueDate = berlin(2026, 3, 11);
    MKTask fading = plainTask("a5", "Ticked a moment ago");
    fading.priority = TaskPriority::medium;
    MKTask expanded = plainTask("a6", "Expanded for a quick edit");
    expanded.dueDate = berlin(2026, 3, 11);
    MKTask swipedRight = plainTask("a7", "Swiped right");
    MKTask swipedLeft = plainTask("a8", "Swiped left");
    for (const MKTask& t : {plain, rich, low, done, fading, expanded, swipedRight, swipedLeft})
        putTask("mk_users/ann/tasks/" + t.id, t);
    Session& ann = listening("ann");

    for (const AppearanceMode mode : allAppearanceModes()) {
        // A new page for each mode; its rows are children and go with it at the end of the pass,
        // while the store and the pending completion carry on.
        QWidget page;
        setEnvironmentAppearanceMode(&page, mode);
        setEnvironmentTheme(&page, AppTheme::stellar);
        ThemedBackground::apply(&page);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(4);
        // Kept in the order of the ids, so index 4 is "a5", the row that fades, 5 is "a6", the
        // expanded one, and 6 and 7 are the swiped pair.
        QList<TaskRow*> made;
        for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}) {
            auto* row = new TaskRow(services(ann), &page);
            bind(row, ann, held(ann, id));
            column->addWidget(row);
            made.append(row);
        }
        auto* toast = new UndoToast(&page);
        toast->setContent(
            QStringLiteral("Task completed"), 3, [] {}, [] {});
        column->addWidget(toast);
        MKNote note;
        note.title = QStringLiteral("Trip ideas");
        note.body = QStringLiteral("Lisbon in spring, the coast road, a day in Sintra and the tram to Belém.");
        column->addWidget(new NoteRow(
            note, [] {}, &page));
        column->addStretch(1);
        page.resize(720, 1100);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        // The pause is the window's: one tick fades the row in every mode's picture.
        if (!made[4]->completionAnimating())
            QTest::mouseClick(made[4]->checkbox(), Qt::LeftButton);
        // Expanding changes the height the row asks for, so the layout has to catch up before the
        // picture is taken.
        made[5]->setExpanded(true);
        EXPECT_TRUE(laidOut(made[5]));
        // Only the change is sent and never an end, so both rows are still pulled aside, 120 to
        // the right and 120 to the left, when the page is grabbed.
        made[6]->swipeChanged({120, 0});
        made[7]->swipeChanged({-120, 0});
        // The fade runs in real time, so this waits until the row is nearly at its faded opacity;
        // grabbing earlier would catch it part way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return made[4]->drawnOpacity() < 0.41; }, 2000));
        // The mode is part of the file name, so the pictures do not overwrite each other.
        page.grab().save(dir + "/rows-" + rawValue(mode) + ".png");
    }
    // Virtual time stood still through all the modes, which kept "a5" pending for each picture.
    // Moving past its 600 ms pause here lets the completion run while the store still exists.
    time.advance(1000);
}

} // namespace
} // namespace mk::test
