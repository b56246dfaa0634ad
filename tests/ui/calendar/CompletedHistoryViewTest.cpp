/*
 * Runs the completed history and the trash through clicks on the real view, with the store fed by
 * backend writes and with alerts and questions recorded. Rows, headers and buttons are entries of
 * one list, each with a key such as group:Today or trash:task, and the tests check order and
 * filtering by comparing those keys. Project and template writes arrive later, so tests wait for
 * the store or the view before relying on them.
 */
#include "CalendarScreenFixture.h"

#include "support/AccessibleTree.h"
#include "support/ParamNames.h"
#include "support/WaitUntil.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/EmptyTrashButton.h"
#include "ui/calendar/HistoryFilterChip.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistorySectionHeader.h"
#include "ui/calendar/HistoryTitleToggle.h"
#include "ui/calendar/TrashRow.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskRow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

using namespace mk;
using namespace mk::test;

namespace {

class CompletedHistoryViewTest : public CalendarScreenFixture {
protected:
    // An empty fixedMode gives the screen with the completed and deleted toggle; a given mode pins
    // the screen to it. The window owns the result.
    CompletedHistoryView* openHistory(std::optional<QString> fixedMode)
    {
        CompletedHistoryView::Services services{rows, &alerts, &confirmations};
        return present(new CompletedHistoryView(services, std::move(fixedMode)));
    }

    static MKTask done(const QString& id, Timestamp at, std::optional<QString> projectId = std::nullopt)
    {
        MKTask t = makeTask(id, QStringLiteral("Done ") + id, at);
        t.isCompleted = true;
        t.completedAt = at;
        t.projectId = std::move(projectId);
        return t;
    }

    static MKTask trashed(const QString& id, std::optional<QString> projectId = std::nullopt)
    {
        MKTask t = makeTask(id, QStringLiteral("Gone ") + id, berlin(2026, 3, 1));
        t.isDeleted = true;
        t.deletedAt = berlin(2026, 3, 2);
        t.projectId = std::move(projectId);
        return t;
    }

    // Writes only to the backend; the store takes the project up later, so callers have to wait
    // for it.
    void putProject(const Project& p) { put("mk_users/alice/projects/" + p.id, p.toFirestoreData()); }
    void putTemplate(const TaskTemplate& t) { put("mk_users/alice/templates/" + t.id, t.toFirestoreData()); }

    // Lists the keys of all entries in order, headers and the closing end entry included, unlike
    // rowIds(), which keeps task rows alone.
    static QStringList keys(const TaskListView& list)
    {
        QStringList out;
        for (const TaskListEntry& e : list.entries())
            out << e.key;
        return out;
    }

    // Scrolls to the entry and lets the layout settle before asking for its widget. Returns null
    // when the key has no widget or its widget is of another type.
    static TrashRow* trashRow(const CompletedHistoryView& view, const QString& key)
    {
        view.list()->scrollToEntry(key);
        UiDriver::settle();
        return qobject_cast<TrashRow*>(view.list()->widgetFor(key));
    }

    static QStringList chipLabels(const CompletedHistoryView& view)
    {
        QStringList out;
        // A selected chip gets a star, so one list comparison covers names, order and selection.
        for (HistoryFilterChip* chip : view.chips())
            out << chip->text() + (chip->isSelectedChip() ? "*" : "");
        return out;
    }

    // One deleted project, one deleted template and one deleted task.
    void fillTrash()
    {
        Project gone = makeProject("gone", "Old garden", 0, now());
        gone.isDeleted = true;
        putProject(gone);
        TaskTemplate tpl = makeTemplate("tpl", "Packing list", 0, now());
        tpl.isDeleted = true;
        // Differs from the symbols of the project and task rows, so the restore test can tell that
        // a template shows its own icon.
        tpl.icon = QStringLiteral("suitcase.fill");
        putTemplate(tpl);
        storeTasks({trashed("task")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return me->store->deletedProjects().size() == 1 && me->store->deletedTemplates().size() == 1; },
            5000));
    }
};

} // namespace

TEST_F(CompletedHistoryViewTest, PinnedScreensShowAFixedTitleAndTheFreeOneTheToggle)
{
    struct Case {
        std::optional<QString> fixedMode;
        QString title;
    };
    for (const Case& c : {Case{HistoryModel::kCompleted, "Completed"}, Case{HistoryModel::kDeleted, "Trash"}}) {
        CompletedHistoryView* view = openHistory(c.fixedMode);
        ASSERT_NE(view->pinnedTitle(), nullptr);
        EXPECT_EQ(view->pinnedTitle()->text(), c.title);
        EXPECT_EQ(view->titleToggle(), nullptr);
        delete view;
    }
    CompletedHistoryView* free = openHistory(std::nullopt);
    ASSERT_NE(free->titleToggle(), nullptr);
    EXPECT_EQ(free->pinnedTitle(), nullptr);
    // Nothing is stored in this test, so each mode shows its empty state.
    EXPECT_EQ(free->currentContent(), free->completedEmptyState());
    QTest::mouseClick(free->titleToggle()->deletedButton(), Qt::LeftButton);
    EXPECT_EQ(free->model().viewMode(), HistoryModel::kDeleted);
    EXPECT_EQ(free->currentContent(), free->trashEmptyState());
}

TEST_F(CompletedHistoryViewTest, ChipsAppearOnlyWithProjectsAndFilterBothModes)
{
    // With the clock at 10:00 on 5 March, the two completions fall into Today and Yesterday.
    cloud->clock().set(berlin(2026, 3, 5, 10));
    storeTasks({done("inbox-done", berlin(2026, 3, 5, 8)), done("work-done", berlin(2026, 3, 4, 8), "work"),
                trashed("work-gone", QStringLiteral("work"))});
    CompletedHistoryView* view = openHistory(std::nullopt);
    // The tasks already name the project work, but the chips need the project itself.
    EXPECT_FALSE(view->filterRow()->isVisible());

    // The name holds a percent sign, an ampersand and tags, so the checks below show that the chip
    // keeps such text unaltered.
    putProject(makeProject("work", "50% done & <b>bold</b>", 0, now()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->filterRow()->isVisible(); }, 5000));
    EXPECT_EQ(chipLabels(*view), (QStringList{"All*", "Inbox", "50% done & <b>bold</b>"}));
    EXPECT_EQ(keys(*view->list()), (QStringList{"group:Today", "inbox-done", "group:Yesterday", "work-done", "end"}));

    // Chips come as All, Inbox, then the projects, so index 2 is the work project. The Today
    // header goes too, since its group has no task left.
    QTest::mouseClick(view->chips()[2], Qt::LeftButton);
    EXPECT_EQ(chipLabels(*view), (QStringList{"All", "Inbox", "50% done & <b>bold</b>*"}));
    EXPECT_EQ(keys(*view->list()), (QStringList{"group:Yesterday", "work-done", "end"}));

    // The chip stays when the mode changes and narrows the trash's tasks.
    EXPECT_TRUE(heardInWords(view)) << "completed, with the chips";
    QTest::mouseClick(view->titleToggle()->deletedButton(), Qt::LeftButton);
    EXPECT_EQ(keys(*view->list()), (QStringList{"emptyTrash", "section:Tasks", "trash:work-gone", "end"}));
    EXPECT_TRUE(heardInWords(view)) << "the trash, with its rows";
    // The only trashed task belongs to work, so under Inbox the trash looks empty although the
    // store still holds it.
    QTest::mouseClick(view->chips()[1], Qt::LeftButton);
    EXPECT_EQ(view->currentContent(), view->trashEmptyState());
}

TEST_F(CompletedHistoryViewTest, ReopeningARowDropsItWithoutAToast)
{
    storeTasks({done("a", berlin(2026, 3, 5, 8)), done("b", berlin(2026, 3, 5, 7))});
    CompletedHistoryView* view = openHistory(HistoryModel::kCompleted);
    TaskRow* row = view->list()->rowFor(QStringLiteral("a"));
    ASSERT_NE(row, nullptr);
    // Unticking a finished row goes through the same delay as ticking an open one, hence the
    // advance below.
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    scheduler.advance(DeferredCompletion::kDelayMilliseconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowIds(*view->list()) == QStringList{"b"}; }, 5000));
    // Reopening, unlike completing, records no undo entry.
    EXPECT_TRUE(me->store->undoActions().isEmpty());
    auto* header = qobject_cast<HistorySectionHeader*>(view->list()->widgetFor(QStringLiteral("group:Today")));
    ASSERT_NE(header, nullptr);
    // Down from 2, as the group still holds b.
    EXPECT_EQ(header->countText(), QStringLiteral("1"));
}

TEST_F(CompletedHistoryViewTest, RestoreBringsEachKindBack)
{
    fillTrash();
    CompletedHistoryView* view = openHistory(HistoryModel::kDeleted);
    EXPECT_EQ(keys(*view->list()), (QStringList{"emptyTrash", "section:Projects", "project:gone", "section:Templates",
                                                "template:tpl", "section:Tasks", "trash:task", "end"}));
    struct Case {
        QString key;
        QString symbol;
        std::function<bool()> gone;
    };
    const Case cases[] = {
        {"project:gone", "folder.fill", [&] { return me->store->deletedProjects().isEmpty(); }},
        {"template:tpl", "suitcase.fill", [&] { return me->store->deletedTemplates().isEmpty(); }},
        {"trash:task", "trash", [&] { return me->store->deletedTasks().isEmpty(); }},
    };
    for (const Case& c : cases) {
        // Looked up afresh in each round, because the list changes as restored items leave it.
        TrashRow* row = trashRow(*view, c.key);
        ASSERT_NE(row, nullptr) << c.key.toStdString();
        EXPECT_EQ(row->symbol(), c.symbol);
        // Found by its identifier, as a test or a tool finds it.
        auto* restore = row->findChild<QAbstractButton*>(QStringLiteral("history_button_restore"));
        ASSERT_NE(restore, nullptr) << c.key.toStdString();
        QTest::mouseClick(restore, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(c.gone, 5000)) << c.key.toStdString();
    }
    // The last restore leaves no item, and the view may follow the store a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->currentContent() == view->trashEmptyState(); }, 5000));
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(CompletedHistoryViewTest, RefusedRestoresShowCouldntDeleteOnceAndTheItemStays)
{
    shareProject("viewonly", {{QStringLiteral("alice"), SharingPermissions::viewOnly()}});
    TaskTemplate tpl = makeTemplate("tpl", "Shared packing", 0, now());
    // The template sits in Alice's own collection but names a project she may only view, and that
    // is why its restore is refused.
    tpl.projectId = QStringLiteral("viewonly");
    tpl.isDeleted = true;
    putTemplate(tpl);
    storeTasks({trashed("task", QStringLiteral("viewonly"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->deletedTemplates().size() == 1; }, 5000));
    // Waiting before the screen appears: the window's alert has shown it.
    me->store->setPermissionError(QStringLiteral("Earlier refusal."));
    // The window's presenter has recorded the earlier refusal, which must not be mistaken for one
    // shown by the screen.
    alerts.alerts.clear();

    CompletedHistoryView* view = openHistory(HistoryModel::kDeleted);
    struct Case {
        QString key;
        QString sentence;
    };
    for (const Case& c : {Case{"trash:task", "You don't have permission to edit tasks in this project."},
                          Case{"template:tpl", "You don't have permission to restore this shared template."}}) {
        alerts.alerts.clear();
        TrashRow* row = trashRow(*view, c.key);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->restoreButton(), Qt::LeftButton);
        UiDriver::settle();
        // Exactly one alert: the screen has taken refusals over, so the window's presenter, which
        // records into the same list, must stay silent.
        ASSERT_EQ(alerts.alerts.size(), 1) << c.key.toStdString();
        EXPECT_EQ(alerts.alerts.first().messageText, QStringLiteral("Couldn't Delete"));
        EXPECT_EQ(alerts.alerts.first().informativeText, c.sentence);
    }
    // The refused restores changed nothing in the store.
    EXPECT_EQ(me->store->deletedTemplates().size(), 1);
    EXPECT_EQ(me->store->deletedTasks().size(), 1);

    // Once the screen is gone the window's own alert speaks again.
    view->hide();
    alerts.alerts.clear();
    // Checked without settling, so hiding the screen has to be enough to hand refusals back, and
    // the alert has to come synchronously.
    me->store->setPermissionError(QStringLiteral("Later refusal."));
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts.first().messageText, PermissionAlertPresenter::kTitle);
}

TEST_F(CompletedHistoryViewTest, EmptyTrashAsksWithTheCountAndCancelKeepsEverything)
{
    Project work = makeProject("work", "Work", 0, now());
    putProject(work);
    storeTasks({trashed("w1", QStringLiteral("work")), trashed("inbox")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !me->store->projects().isEmpty(); }, 5000));
    CompletedHistoryView* view = openHistory(HistoryModel::kDeleted);

    struct Case {
        int chip;
        QString message;
    };
    // Chip 0 is All and counts both tasks; chip 2 is Work and counts one, which also switches the
    // message to the singular.
    for (const Case& c : {Case{0, "Permanently delete 2 items? This cannot be undone."},
                          Case{2, "Permanently delete 1 item? This cannot be undone."}}) {
        QTest::mouseClick(view->chips()[c.chip], Qt::LeftButton);
        // Fetched after the chip click, since filtering may replace the list's widgets.
        auto* button = qobject_cast<EmptyTrashButton*>(view->list()->widgetFor(QStringLiteral("emptyTrash")));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Still 1 in the second round, so an answered question does not stay in the list. The
        // reference below is therefore good only until answer().
        ASSERT_EQ(confirmations.asked.size(), 1);
        const ConfirmationRequest& asked = confirmations.asked.last().request;
        EXPECT_EQ(asked.title, QStringLiteral("Empty Trash"));
        EXPECT_EQ(asked.message, c.message);
        EXPECT_EQ(asked.confirmText, QStringLiteral("Delete All"));
        EXPECT_EQ(asked.cancelText, QStringLiteral("Cancel"));
        confirmations.answer(false);
        UiDriver::settle();
        EXPECT_EQ(me->store->deletedTasks().size(), 2);
    }

    // Under the Work chip only Work's task goes.
    QTest::mouseClick(qobject_cast<EmptyTrashButton*>(view->list()->widgetFor(QStringLiteral("emptyTrash"))),
                      Qt::LeftButton);
    // The Work chip is still selected from the last round, and the confirmation deletes just what
    // that filter lets through.
    confirmations.answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->deletedTasks().size() == 1; }, 5000));
    EXPECT_EQ(me->store->deletedTasks().first().id, QStringLiteral("inbox"));
    // The filter stays on Work after emptying, which is why the view ends in its empty state while
    // the inbox task is still in the trash.
    EXPECT_EQ(view->model().selectedProjectId(), QStringLiteral("work"));
    // The screen takes the store's signals at the end of their turn.
    MK_TRY_COMPARE(view->currentContent(), view->trashEmptyState());
}
