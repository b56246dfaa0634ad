/*
 * Shows an open and a completed task as two rows in one window and reads them back through Qt's
 * accessibility interfaces. One walk over the window yields a flat list of announced entries,
 * which the loop sorts by row while it also queries the row and its check box directly. The window
 * must be laid out and settled before that walk. The toggle comes last because it changes the
 * first row's state.
 */
#include "RowTestHost.h"
#include "support/AccessibleTree.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskRowMetaLine.h"
#include "ui/components/TaskTitleText.h"

#include <QAccessible>
#include <QTest>

namespace mk::test {
namespace {

class TaskRowAccessibilityTest : public RowTestHost {};

// Walked as a screen reader walks it, each row says which task it is and
// whether it is done: its check box is named by the task and ticked for a
// done one, its title is text, and every button says which task it acts on.
TEST_F(TaskRowAccessibilityTest, EachRowAndItsControlsNameTheirTask)
{
    MKTask open = plainTask();
    open.title = QStringLiteral("Water the plants");
    MKTask done = plainTask();
    // The rows are looked up by task id, so the second task needs an id other than t1.
    done.id = QStringLiteral("t2");
    done.title = QStringLiteral("Pay the rent");
    done.isCompleted = true;
    done.completedAt = now();
    Session& ann = annWith(open);
    ASSERT_TRUE(ann.store->addTask(done, true));
    settle();
    TaskRow* first = showRow(ann, "t1");
    auto* second = new TaskRow(services(ann), window.get());
    bind(second, ann, held(ann, "t2"));
    window->layout()->addWidget(second);
    window->resize(640, 320);
    settle();

    QStringList faults;
    // Taken once for both rows; the loop below picks out each row's share by widget.
    const QList<Announced> heard = announced(window.get(), &faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    for (TaskRow* row : {first, second}) {
        const QString title = row->task().title;
        const bool completed = row->task().isCompleted;
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(row->checkbox());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::CheckBox) << title.toStdString();
        EXPECT_EQ(box->text(QAccessible::Name), title);
        EXPECT_EQ(box->state().checked, completed) << title.toStdString();
        EXPECT_TRUE(box->state().checkable);
        EXPECT_EQ(box->text(QAccessible::Description), TaskCheckbox::spokenName(completed));

        QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(whole->text(QAccessible::Name), title);
        EXPECT_FALSE(whole->text(QAccessible::Description).isEmpty());

        int buttons = 0;
        bool titleIsText = false;
        for (const Announced& a : heard) {
            // isAncestorOf is false for the widget itself, so the row is compared separately to
            // keep its own entry.
            if (!a.widget || (a.widget != row && !row->isAncestorOf(a.widget)))
                continue;
            if (qobject_cast<TaskTitleText*>(a.widget) || qobject_cast<TaskRowMetaLine*>(a.widget)) {
                EXPECT_EQ(a.role, QAccessible::StaticText) << "a filler in the row: " << describe(a).toStdString();
            }
            if (a.role == QAccessible::StaticText && a.name == title)
                titleIsText = true;
            // A button that opens a menu can report one of the menu roles instead of PushButton,
            // so the three roles count alike.
            if (a.role == QAccessible::PushButton || a.role == QAccessible::ButtonMenu ||
                a.role == QAccessible::ButtonDropDown) {
                ++buttons;
                EXPECT_TRUE(a.name.contains(title) || a.description.contains(title))
                    << describe(a).toStdString() << " does not say its task";
            }
        }
        EXPECT_TRUE(titleIsText) << title.toStdString();
        // Without a lower bound, a row that announced no buttons would pass, as the name check
        // above would never run.
        EXPECT_GE(buttons, 3) << title.toStdString();
    }

    // A reader's toggle action ticks the open task, as a click does.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(first->checkbox());
    ASSERT_TRUE(box->actionInterface());
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Checked with no settle in between, so the action itself must start the completion.
    EXPECT_TRUE(first->completionAnimating()) << "the task is being completed";
}

} // namespace
} // namespace mk::test
