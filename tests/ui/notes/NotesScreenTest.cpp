// The Notes section end to end offscreen: the screen in the sidebar, its
// cards and "New Note", the note editor's Save and Delete, the read-only
// editor of a shared project, and the column's width cap.
#include "store/Records.h"
#include "store/StoreTest.h"
#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/components/NoteRow.h"
#include "ui/components/SheetBar.h"
#include "ui/components/TaskListView.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/notes/MacNotesView.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/notes/NoteEditorModel.h"
#include "ui/shell/MacSidebarRootView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mk::test {
namespace {

// Holds one signed-in session and the fakes around it. Tests either build the whole shell from
// services() or a single view from rows(); both share the same sheets, scheduler and clock.
class NotesScreenTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ann = &listening("ann");
    }
    // The struct carries raw pointers to fixture members and to the session's parts, so a view
    // built from it must be destroyed before the fixture, as a local in the test body is.
    ShellServices services()
    {
        ShellServices s{nullptr, nullptr, &shellStore, &nav, ann->settings.get(), shellLog.get()};
        s.firestore = ann->store.get();
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        s.confirmations = &confirmations;
        s.rows.clock = &cloud->clock();
        return s;
    }
    // Filled by position, so the order must match the struct's fields; the null entries are
    // services this fixture does not supply.
    TaskRowServices rows()
    {
        return TaskRowServices{ann->store.get(), ann->settings.get(), nullptr, &sheets, nullptr, &scheduler,
                               nullptr,          &cloud->clock(),     nullptr};
    }
    // findChildren searches the whole tree and also returns hidden rows, so only cards actually on
    // screen are kept. A row that is hidden but not yet destroyed is not counted.
    QList<NoteRow*> visibleCards(QWidget* root)
    {
        QList<NoteRow*> out;
        for (NoteRow* r : root->findChildren<NoteRow*>())
            if (r->isVisible())
                out << r;
        return out;
    }

    Session* ann = nullptr;
    // Must stay declared before shellLog: members are initialised in declaration order, and the
    // log's initialiser uses these settings.
    Settings logSettingsForShell;
    std::unique_ptr<DiagnosticLog> shellLog = quietLog(logSettingsForShell);
    FakeShellStore shellStore;
    MacNavModel nav;
    ManualScheduler scheduler;
    RecordingSheetPresenter sheets;
    // Keeps each question asked until the test answers it, so the wording can be checked before
    // anything is deleted.
    AnsweringConfirmationPresenter confirmations;
};

TEST_F(NotesScreenTest, SidebarNotesWritesEditsAndDeletesThroughTheEditor)
{
    MacSidebarRootView view(services());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The notes screen is chosen through the navigation model, and the shell gets time to react
    // before its detail screen is read.
    nav.setSelection(MacSidebarItem::notes);
    UiDriver::settle(10);
    // The cast gives null if the shell shows some other screen, and the assertion then stops the
    // test before the driver uses it.
    auto* screen = qobject_cast<MacNotesView*>(view.detailScreen());
    ASSERT_TRUE(screen);
    UiDriver driver(screen);
    EXPECT_TRUE(driver.require<QWidget>("macNotes_emptyState")->isVisible());

    driver.click("macNotes_button_newNote");
    auto* sheet = sheets.open<NoteEditSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    UiDriver editor(sheet);
    EXPECT_EQ(sheet->windowTitle(), "New Note");
    EXPECT_TRUE(heardInWords(sheet));
    // For a new note Delete is absent altogether, while Save is present but disabled until a title
    // is typed.
    EXPECT_FALSE(editor.find<QWidget>("noteEdit_button_delete"));
    EXPECT_FALSE(editor.require<QPushButton>("noteEdit_button_save")->isEnabled());
    editor.type("noteEdit_field_title", "  Groceries ");
    editor.press("noteEdit_field_title", Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible()) << "Return in the title does not save";
    editor.type("noteEdit_field_content", "milk");
    editor.click("noteEdit_button_save");
    settle();
    // Waits up to five seconds for the card. Being an assertion, it also keeps first() below from
    // running on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleCards(screen).size() == 1; }, 5000));
    // Typed as "  Groceries " and stored without the surrounding spaces.
    EXPECT_EQ(visibleCards(screen).first()->note().title, "Groceries");
    EXPECT_EQ(visibleCards(screen).first()->objectName(), "notes_button_noteRow");

    QTest::mouseClick(visibleCards(screen).first(), Qt::LeftButton);
    UiDriver::settle(5);
    auto* edit = sheets.open<NoteEditSheet>();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    // The title tells this sheet, opened from the card, from the "New Note" one used above.
    EXPECT_EQ(edit->windowTitle(), "Edit Note");
    UiDriver(edit).click("noteEdit_button_delete");
    // Delete must ask exactly once, and the note goes only after the answer below.
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.first().request.title, "Delete Note");
    EXPECT_EQ(confirmations.asked.first().request.message, "Are you sure you want to delete this note?");
    confirmations.answer(true);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleCards(screen).isEmpty(); }, 5000));
    // Checks the store's published list as well, since an empty screen alone would not prove that
    // the note was deleted.
    EXPECT_TRUE(ann->store->notes().isEmpty());
    EXPECT_TRUE(driver.require<QWidget>("macNotes_emptyState")->isVisible());
}

TEST_F(NotesScreenTest, ColumnStaysAtMost700Wide)
{
    MacNotesView screen(rows(), &confirmations);
    // One width above the cap and one below it: at 1200 the list stops at the cap, at 500 it fills
    // the whole screen.
    for (const auto& [width, expected] : {std::pair{1200, MacNotesView::kMaxColumnWidth}, std::pair{500, 500}}) {
        screen.resize(width, 600);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        UiDriver::settle(5);
        EXPECT_EQ(screen.list().width(), expected) << width;
        // QRect centres are whole numbers, rounded down: for a width of 1200 the middle is (0 +
        // 1199) / 2 = 599, for 500 it is 249.
        EXPECT_EQ(screen.list().geometry().center().x(), screen.rect().center().x()) << "centred";
    }
}

TEST_F(NotesScreenTest, ReadOnlyNoteOfASharedProjectOffersNoSaveOrDelete)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::viewOnly());
    // The same note goes into the store and straight to the sheet, so no notes screen is needed to
    // open it.
    MKNote shared = makeNote("n1", "Olga's", 0, now());
    shared.projectId = "sp";
    put("mk_shared_projects/sp/notes/n1", shared.toFirestoreData());
    settle();
    // Built only after settling, so that the session's store has had time to receive the shared
    // project and its permissions.
    NoteEditSheet sheet({ann->store.get(), &cloud->clock(), &confirmations}, shared, shared.projectId);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    UiDriver driver(&sheet);
    EXPECT_TRUE(sheet.model().isReadOnly());
    // The note already has a title, so a disabled Save here comes from the missing rights and not
    // from a blank field.
    EXPECT_FALSE(driver.require<QPushButton>("noteEdit_button_save")->isEnabled());
    EXPECT_FALSE(driver.find<QWidget>("noteEdit_button_delete"));
    EXPECT_TRUE(driver.require<QLineEdit>("noteEdit_field_title")->isReadOnly());
    EXPECT_TRUE(driver.require<QWidget>("noteEdit_text_readOnly")->isVisible());
}

} // namespace
} // namespace mk::test
