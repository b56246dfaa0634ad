/*
 * Opens four kinds of sheet over one window and checks that an open sheet changes its colours with
 * the window's appearance mode. The fixture supplies the window, the services and one opening
 * method per sheet; three of these first place the screen that the sheet is opened from. The test
 * first records the background of a sheet freshly opened in each mode, then keeps one sheet open,
 * switches the window's mode and compares against those records. A sheet must be closed and
 * deleted before the next one opens, because the lookup searches the window's direct children.
 */
#include "ui/tasks/TasksFixture.h"

#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/UiDriver.h"
#include "support/WaitUntil.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/SheetPresenter.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/SettingsServices.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/tasks/BulkMoveSheet.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchView.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <map>

namespace mk::test {
namespace {

// The main window carries the appearance mode (its root view writes it at
// the top); each sheet is opened over it the way the app opens it, with the
// real presenter, and must repaint when the window's mode changes while the
// sheet is open, as when the mode is changed in the Settings window.
class SheetsFollowTheirWindowTest : public TasksFixture {
protected:
    void SetUp() override
    {
        TasksFixture::SetUp();
        // The completion takes the address of the scheduler member, which therefore has to outlive
        // it.
        completion = std::make_unique<DeferredCompletion>(&scheduler);
        // The project and the task are what the openers work on: the note sheet is opened from
        // project "garden", and the move sheet needs task "a" to select.
        addProject(makeProject("garden", "Garden", 0, now()));
        add({task("a", "Water the ferns")});
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(900, 760);
        setEnvironmentAppearanceMode(window.get(), AppearanceMode::medium);
        window->show();
        window->activateWindow();
        // The sheets are opened over this window, so the test goes no further until it is shown
        // and active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // The window goes first, and with it the placed screen and any sheet left open by a failed
        // assertion. They hold pointers to the store and settings that the base fixture tears down
        // next.
        window.reset();
        TasksFixture::TearDown();
    }

    // Gathers the services by pointer and gives none of them away, so the fixture must keep them
    // alive as long as a screen or sheet uses them. The presenter is the real window-modal one,
    // not a fake.
    TaskRowServices rows()
    {
        TaskRowServices r;
        r.store = &store();
        r.settings = &settings();
        r.completion = completion.get();
        r.sheets = &SheetPresenter::windowModal();
        r.scheduler = &scheduler;
        r.clock = &cloud->clock();
        return r;
    }

    // Puts the screen a sheet is opened from into the window, in place of
    // the one before.
    template <typename W>
    W* place(W* screen)
    {
        // The QPointer turns null when the screen is destroyed by its parent, so this delete
        // cannot hit a dangling pointer; on the first call it deletes null, which does nothing.
        delete opener;
        opener = screen;
        window->layout()->addWidget(screen);
        UiDriver::settle(5);
        return screen;
    }

    // The window's newest open sheet of type T.
    template <typename T>
    T* openSheet()
    {
        // Polls until a visible direct child of type T exists and gives null if none appears in
        // time. The loop does not stop at the first match, so the last visible child in the list
        // wins. With T as QDialog, a sheet of any dialog class matches.
        T* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (T* sheet : window->findChildren<T*>(Qt::FindDirectChildrenOnly))
                if (sheet->isVisible())
                    found = sheet;
            return found != nullptr;
        });
        return shown ? found : nullptr;
    }

    QDialog* openSearch()
    {
        auto* sheet = new SearchView(rows(), window.get());
        SheetPresenter::windowModal().presentSheet(sheet, window.get());
        return openSheet<SearchView>();
    }

    QDialog* openNoteFromProject()
    {
        ProjectDetailView::Services s;
        s.rows = rows();
        s.confirmations = &confirmations;
        auto* view = place(new ProjectDetailView(std::move(s), QStringLiteral("garden"), QStringLiteral("Garden")));
        view->findChild<QPushButton*>(QStringLiteral("projectDetail_button_newNote"))->click();
        return openSheet<NoteEditSheet>();
    }

    QDialog* openMoveFromAllTasks()
    {
        AllTasksView::Services s;
        s.rows = rows();
        s.confirmations = &confirmations;
        auto* view = place(new AllTasksView(s));
        // A click with Ctrl held selects the task, which gives the bulk move something to move.
        view->model().handleTaskClick("a", Qt::ControlModifier);
        UiDriver(view).click("allTasks_button_bulkMove");
        return openSheet<BulkMoveSheet>();
    }

    QDialog* openSmartInputReference()
    {
        SettingsServices s;
        s.settings = &settings();
        s.notifications = alice->notifications.get();
        s.clock = &cloud->clock();
        s.alerts = &alerts;
        s.sheets = &SheetPresenter::windowModal();
        auto* tab = place(new GeneralSettingsTab(s));
        // The sheet has no type named here, so it is looked up as a plain QDialog; this works
        // because no other dialog is open over the window at that point.
        tab->referenceButton()->click();
        return openSheet<QDialog>();
    }

    // The sheet's own background, where no control lies over it.
    static QColor background(QDialog* sheet)
    {
        // Lets pending events run first, so that a repaint caused by a mode change is done before
        // the pixel is read. The pixel lies 3 right and 3 down from the sheet's top left corner.
        UiDriver::settle(3);
        return sheet->grab().toImage().pixelColor(3, 3);
    }

    std::unique_ptr<DeferredCompletion> completion;
    ManualScheduler scheduler;
    AnsweringConfirmationPresenter confirmations;
    RecordingAlertPresenter alerts;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> opener;
};

TEST_F(SheetsFollowTheirWindowTest, EachSheetRepaintsInTheModeTheWindowChangesToWhileOpen)
{
    struct SheetCase {
        const char* name;
        std::function<QDialog*()> open;
    };
    const SheetCase sheets[] = {
        {"search", [this] { return openSearch(); }},
        {"edit-note", [this] { return openNoteFromProject(); }},
        {"move-tasks", [this] { return openMoveFromAllTasks(); }},
        {"smart-input-reference", [this] { return openSmartInputReference(); }},
    };
    for (const SheetCase& c : sheets) {
        SCOPED_TRACE(c.name);
        // What the sheet looks like opened over a window already in a mode.
        std::map<AppearanceMode, QColor> opened;
        for (AppearanceMode mode : allAppearanceModes()) {
            setEnvironmentAppearanceMode(window.get(), mode);
            QPointer<QDialog> sheet = c.open();
            ASSERT_TRUE(sheet);
            // The window must be the parent, since the sheet is expected to take its mode from
            // there.
            ASSERT_EQ(sheet->parentWidget(), window.get());
            opened[mode] = background(sheet);
            sheet->close();
            // The QPointer becomes null once the sheet is destroyed, not merely hidden, so the
            // next round cannot find the old one.
            MK_TRY_VERIFY(!sheet);
        }
        // If two modes gave the same background, the comparison below could pass without any
        // repaint. All three pairs are therefore checked to differ.
        ASSERT_NE(opened[AppearanceMode::medium], opened[AppearanceMode::dark]);
        ASSERT_NE(opened[AppearanceMode::dark], opened[AppearanceMode::light]);
        ASSERT_NE(opened[AppearanceMode::light], opened[AppearanceMode::medium]);

        // One sheet left open while the window goes through every mode.
        setEnvironmentAppearanceMode(window.get(), AppearanceMode::medium);
        QPointer<QDialog> sheet = c.open();
        ASSERT_TRUE(sheet);
        // Starts from medium and ends there again, so each of the three steps is a real change:
        // medium to dark, dark to light, light to medium.
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::medium}) {
            setEnvironmentAppearanceMode(window.get(), mode);
            // Two separate checks: the sheet reads the new mode from its surroundings, and it has
            // also painted itself again in that mode's colour.
            EXPECT_EQ(environmentAppearanceMode(sheet), mode) << rawValue(mode).toStdString();
            EXPECT_EQ(background(sheet), opened[mode]) << rawValue(mode).toStdString();
        }
        shootInEachMode(sheet, QStringLiteral("sheet-over-window-") + QLatin1String(c.name), window.get());
        sheet->close();
        MK_TRY_VERIFY(!sheet);
    }
}

} // namespace
} // namespace mk::test
