#include "support/ComponentFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

QList<TaskListEntry> rowsOf(const QStringList& ids)
{
    QList<TaskListEntry> entries;
    for (const QString& id : ids) {
        MKTask t;
        t.id = id;
        t.title = QStringLiteral("Task ") + id;
        entries.append(TaskListEntry::row(t, true));
    }
    return entries;
}

// The task of the row the keyboard is in, or the control's name outside.
QString whereTheKeyboardIs()
{
    QWidget* w = QApplication::focusWidget();
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* row = qobject_cast<TaskRow*>(p))
            return row->task().id;
    return w ? w->objectName() : QStringLiteral("(nothing)");
}

// Tab from the list itself to the control after it, noting each row met
// once however many of its controls take the keyboard.
QStringList walk(QWidget* list, QWidget* after)
{
    list->setFocus(Qt::TabFocusReason);
    QStringList met;
    for (int i = 0; i < 40 && QApplication::focusWidget() != after; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString at = whereTheKeyboardIs();
        if (met.isEmpty() || met.last() != at)
            met << at;
    }
    return met;
}

// The rows are made after the controls below the list, and reused in any
// order; Tab still meets them from the top down before what follows.
TEST(TaskListByKeyboard, TabMeetsTheRowsFromTheTopDownBeforeWhatFollowsTheList)
{
    ManualScheduler time;
    DeferredCompletion completion{&time};
    TaskRowServices services;
    services.completion = &completion;
    services.scheduler = &time;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new TaskListView(services, &window);
    layout->addWidget(list);
    auto* after = new QPushButton(QStringLiteral("View History"), &window);
    after->setObjectName(QStringLiteral("after"));
    layout->addWidget(after);
    window.resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    list->setEntries(rowsOf({"a", "b", "c"}));
    EXPECT_EQ(walk(list, after), (QStringList{"a", "b", "c", "after"}));
    // The same rows in another order keep their widgets; Tab follows the new order.
    list->setEntries(rowsOf({"c", "a", "b"}));
    EXPECT_EQ(walk(list, after), (QStringList{"c", "a", "b", "after"}));
}

// Tab goes on past the rows in sight: the list scrolls each row the
// keyboard reaches into view, and the walk meets every row in order.
TEST(TaskListByKeyboard, TabScrollsEachRowItReachesIntoView)
{
    ManualScheduler time;
    DeferredCompletion completion{&time};
    TaskRowServices services;
    services.completion = &completion;
    services.scheduler = &time;
    TaskListView list(services);
    list.resize(600, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QStringList ids;
    for (int i = 0; i < 12; ++i)
        ids << QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
    list.setEntries(rowsOf(ids));

    list.setFocus(Qt::TabFocusReason);
    QStringList met;
    for (int i = 0; i < 200 && met.size() < ids.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString at = whereTheKeyboardIs();
        if (!ids.contains(at))
            break;
        if (met.isEmpty() || met.last() != at)
            met << at;
        QWidget* focused = QApplication::focusWidget();
        const QRect shown(focused->mapTo(list.viewport(), QPoint()), focused->size());
        ASSERT_TRUE(list.viewport()->rect().contains(shown)) << at.toStdString();
    }
    EXPECT_EQ(met, ids);
}

} // namespace
} // namespace mk::test
