// The project settings sheet on screen, offscreen: which sections and
// actions each kind of project shows, and that the toolbar and the bottom
// actions reach the store through the confirmations.
#include "ProjectSettingsWorld.h"
#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "ui/components/FormToggle.h"
#include "ui/components/SheetBar.h"
#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/ProjectColumnsEditor.h"
#include "ui/projects/ProjectSettingsSheet.h"
#include "ui/sharing/PermissionCheckboxRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace mk::test {
namespace {

// Keeps the prompts a sheet raised instead of showing them.
class RecordingPrompts final : public AlertPresenter {
public:
    // Kept in the order raised, because each request is appended before its callback runs.
    QList<PromptRequest> prompts;
    void showAlert(const AlertRequest&) override {}
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        prompts.append(request);
        // Answers inside the call itself, so a caller that waits for the callback never hangs on a
        // dialog nobody can click.
        done(0, QString());
    }
};

// Opens sheets over the store that the base fixture provides and records what they ask of the
// outside. The sheet gets plain pointers to the two presenters and a callback that captures the
// fixture, so a sheet must not outlive it. Each test holds its sheet in a local, which is
// destroyed before the fixture.
class ProjectSettingsSheetTest : public ProjectSettingsWorld {
protected:
    // Builds the sheet from the project value passed in, so a test that has changed the store must
    // pass a freshly read copy. The caller owns the result, and the window is already visible and
    // waited for when it is returned.
    std::unique_ptr<ProjectSettingsSheet> show(const Project& p, AppearanceMode mode = AppearanceMode::dark)
    {
        ProjectSettingsSheet::Services s;
        s.model = services();
        s.confirmations = &confirmations;
        s.alerts = &prompts;
        // Stands in for the friend picker: it records the project id and the ids already taken,
        // and opens nothing.
        s.openFriendPicker = [this](const QString& id, const QStringList& existing, QWidget*) {
            pickerOpened.append({id, existing});
        };
        auto sheet = std::make_unique<ProjectSettingsSheet>(std::move(s), p.id, p);
        // Set before the first show, so that the sheet first appears in the requested mode.
        setEnvironmentAppearanceMode(sheet.get(), mode);
        sheet->show();
        sheet->activateWindow();
        // Key and mouse events are sent right after this, and focus handling depends on an active
        // window. The wait is bounded, so a window that stays inactive is a test failure and not a
        // hang.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    // The control carrying an identifier (its object name).
    template <typename W = QWidget>
    static W* named(const QWidget& root, const char* identifier)
    {
        // Searches the whole subtree and gives null when the name is absent or the widget is of
        // another type.
        return root.findChild<W*>(QString::fromLatin1(identifier));
    }
    // Asks whether the widget would be visible within its window, so a hidden parent section
    // counts as hidden too. Null gives false, which means EXPECT_FALSE(shown(...)) accepts both a
    // hidden control and one that was never built.
    static bool shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }
    // Measures in window coordinates, since widgets in different sections have different parents
    // and their own y values can't be compared.
    static int top(const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); }

    AnsweringConfirmationPresenter confirmations;
    RecordingPrompts prompts;
    QList<std::pair<QString, QStringList>> pickerOpened;
};

TEST_F(ProjectSettingsSheetTest, OwnerOfASharedProjectSeesMembersAndStopSharingAboveDelete)
{
    const Project p = sharedWith(QStringLiteral("garden"), {QStringLiteral("bob")});
    auto sheet = show(p);
    EXPECT_TRUE(heardInWords(sheet.get()));
    EXPECT_EQ(sheet->minimumSize(), QSize(480, 440));
    EXPECT_EQ(sheet->maximumSize(), QSize(600, 600));
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);

    auto* stop = named<QPushButton>(*sheet, "projectSettings_button_stopSharing");
    auto* del = named<QPushButton>(*sheet, "projectSettings_button_deleteProject");
    ASSERT_TRUE(stop && del);
    EXPECT_TRUE(shown(stop));
    EXPECT_TRUE(shown(del));
    // A smaller y is higher on the sheet, so Stop Sharing must sit above Delete.
    EXPECT_LT(top(stop), top(del));
    EXPECT_FALSE(shown(named(*sheet, "projectSettings_button_leaveProject")));

    auto* share = named<QPushButton>(*sheet, "projectSettings_button_shareOrAddUser");
    ASSERT_TRUE(shown(share));
    EXPECT_EQ(share->text(), QStringLiteral("Add User"));
    auto* rights = sheet->findChild<PermissionCheckboxRow*>(QStringLiteral("projectSettings_row_permissions"));
    ASSERT_TRUE(rights);
    EXPECT_TRUE(rights->isEditable());
    // The owner sees bob with every permission on, the starting state that the permission test
    // below relies on as well.
    for (PermissionBox* box : rights->boxes())
        EXPECT_TRUE(box->isOn()) << box->text().toStdString();
    EXPECT_TRUE(shown(named(*sheet, "projectSettings_button_removeMember")));
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_EQ(pickerOpened.size(), 1);
    // The picker receives the owner as well as the member, so neither is offered again.
    EXPECT_EQ(pickerOpened.first().second, (QStringList{"alice", "bob"}));

    // Stop Sharing asks first, then ends the sharing and closes.
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Stop Sharing"));
    EXPECT_EQ(confirmations.asked.last().request.message,
              QStringLiteral("\"Project garden\" will go back to being personal. Tasks and notes will be preserved."));
    confirmations.answer(true);
    // The close is polled for, not expected straight after the answer as in the delete test.
    waitFor([&] { return !sheet->isVisible(); }, "closed after stopping");
    EXPECT_FALSE(stored("mk_shared_projects/garden/meta/info"));
}

// A permission box shows its click at once, in place, and the sheet's Cancel
// takes it back: nothing reached the store; Save writes it.
TEST_F(ProjectSettingsSheetTest, APermissionClickWaitsForSaveAndCancelTakesItBack)
{
    const Project p = sharedWith(QStringLiteral("garden"), {QStringLiteral("bob")});
    // Reads bob's permissions from the store on each call, not from the sheet. The project must
    // still be listed, as the result is dereferenced. If bob is missing, a default value comes
    // back and the comparisons decide.
    const auto bobsRights = [&] {
        for (const SharedProjectMember& m : listed(store(), p.id)->members.value_or(QList<SharedProjectMember>{}))
            if (m.userId == QStringLiteral("bob"))
                return m.permissions;
        return SharingPermissions{};
    };
    // Cancel has to come first. It leaves the stored flags untouched, so the Save pass also starts
    // with all of them on. In the reverse order the second sheet would open with the add flag off,
    // and the click would turn it on.
    for (const bool keep : {false, true}) {
        auto sheet = show(*listed(store(), p.id));
        auto* rights = sheet->findChild<PermissionCheckboxRow*>(QStringLiteral("projectSettings_row_permissions"));
        ASSERT_TRUE(rights);
        // A QPointer turns null when its widget is destroyed, so a sheet that rebuilt the row on a
        // click would be caught by the assertion below, not by a read of freed memory.
        QPointer<PermissionBox> add = rights->boxes().at(1);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(add) << "the box follows the click in place";
        EXPECT_FALSE(add->isOn());
        // Lets pending work finish first; otherwise a write that was merely late would pass for no
        // write.
        settle();
        EXPECT_EQ(bobsRights(), SharingPermissions::all()) << "nothing written before Save";
        QTest::mouseClick(
            named<QPushButton>(*sheet, keep ? "projectSettings_button_save" : "projectSettings_button_cancel"),
            Qt::LeftButton);
        waitFor([&] { return !sheet->isVisible(); }, "closed");
        settle();
        if (!keep) {
            EXPECT_EQ(bobsRights(), SharingPermissions::all()) << "Cancel left the stored flags";
        }
    }
    SharingPermissions expected = SharingPermissions::all();
    expected.canAdd = false;
    // A closed sheet doesn't prove that the write has arrived, so the store is polled. Only the
    // add flag may differ from the full set, which also catches a Save that disturbs the others.
    waitFor([&] { return bobsRights() == expected; }, "Save wrote the change");
}

// A member's name is theirs to choose; markup in it is shown, not rendered.
TEST_F(ProjectSettingsSheetTest, AMembersNameInTheRemoveTooltipReadsLiterally)
{
    const QString name = QStringLiteral("<h1>Bob</h1> & <i>co</i>");
    const Project p = putListed(QStringLiteral("garden"), 0);
    ASSERT_TRUE(run(alice->share->parts().projects.shareProject(p, store())));
    ASSERT_TRUE(run(alice->share->parts().membership.addMemberToProject(
        p.id, QStringLiteral("bob"), name, QStringLiteral("bob@example.com"), SharingPermissions::all())));
    // Two members are the owner and bob. The sheet takes its members from the copy read next, so
    // reading earlier could leave the remove button out.
    waitFor(
        [&] {
            const auto now = listed(store(), p.id);
            return now && now->members && now->members->size() == 2;
        },
        "shared project with its member");
    auto sheet = show(*listed(store(), p.id));
    auto* remove = named<QWidget>(*sheet, "projectSettings_button_removeMember");
    ASSERT_TRUE(remove);
    const QString tip = remove->toolTip();
    QTextDocument shown;
    // Follows the same test Qt uses to choose between rich and plain tooltips, then compares the
    // text a reader would see. Unescaped, the h1 and i tags would be parsed as formatting and
    // vanish from the plain text; escaped, they come back as typed.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Remove ") + name) << tip.toStdString();
}

TEST_F(ProjectSettingsSheetTest, PickerShowsColumnsAtOnceAndCancelWritesNothing)
{
    const Project p = putListed(QStringLiteral("plain"), 0, [](Project& r) { r.icon.reset(); });
    auto sheet = show(p, AppearanceMode::light);
    EXPECT_FALSE(shown(sheet->groupSection())) << "only the default folder";
    EXPECT_FALSE(shown(sheet->kanbanSection()));
    EXPECT_FALSE(shown(named(*sheet, "projectSettings_button_stopSharing")));
    EXPECT_TRUE(shown(named(*sheet, "projectSettings_button_deleteProject")));
    int marked = 0;
    // Adds 1 for a selected folder and 100 for any other selected icon, so the sum is 1 only when
    // the folder alone is marked. A folder plus one wrong icon gives 101, and no selection gives
    // 0.
    for (IconChoiceButton* b : sheet->gridButtons())
        marked += b->isSelected() ? (b->symbol() == QStringLiteral("folder.fill") ? 1 : 100) : 0;
    EXPECT_EQ(marked, 1) << "the folder stands in for a missing icon";

    EXPECT_FALSE(shown(sheet->suggestionsBlock()));
    QTest::keyClicks(sheet->nameField(), QStringLiteral(" dog"));
    ASSERT_TRUE(shown(sheet->suggestionsBlock()));
    IconChoiceButton* suggestion = sheet->suggestedButtons().first();
    QTest::mouseClick(suggestion, Qt::LeftButton);
    for (IconChoiceButton* b : sheet->gridButtons()) {
        // The suggestion and the grid are separate buttons for the same symbol, so a choice in one
        // must show in the other.
        if (b->symbol() == suggestion->symbol()) {
            EXPECT_TRUE(b->isSelected());
        }
    }

    auto* kanban = sheet->findChild<QPushButton*>(QStringLiteral("projectSettings_picker_defaultView_kanban"));
    ASSERT_TRUE(kanban);
    QTest::mouseClick(kanban, Qt::LeftButton);
    EXPECT_TRUE(shown(sheet->kanbanSection()));
    ProjectColumnsEditor* columns = sheet->columnsEditor();
    EXPECT_EQ(columns->list()->count(), 3);
    // The name field is still empty, so there is nothing to add yet.
    EXPECT_FALSE(columns->addButton()->isEnabled());
    QTest::keyClicks(columns->nameField(), QStringLiteral("In Review"));
    QTest::keyClick(columns->nameField(), Qt::Key_Return);
    // The typed name stays in the field after Return, which is why the click below can still add
    // it.
    EXPECT_EQ(columns->list()->count(), 3) << "Return adds nothing";
    QTest::mouseClick(columns->addButton(), Qt::LeftButton);
    // The new column's key is the typed name in lower case without its space: "In Review" becomes
    // "inreview".
    EXPECT_EQ(sheet->model().kanbanColumns().last(), QStringLiteral("inreview"));
    EXPECT_EQ(columns->list()->count(), 4);
    EXPECT_TRUE(columns->nameField()->text().isEmpty());
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("projectSettings_picker_defaultView_list")),
                      Qt::LeftButton);
    EXPECT_FALSE(shown(sheet->kanbanSection()));

    // Written while the sheet is open, so the section can only appear if the sheet follows changes
    // in the store.
    putGroup(QStringLiteral("errands"), 1);
    waitFor([&] { return shown(sheet->groupSection()); }, "group section once a group exists");

    QTest::mouseClick(sheet->bar()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    settle();
    // By now an icon, a view and a column have been changed in the sheet. An unchanged timestamp
    // and a still missing icon show that neither those edits nor the folder shown as a fallback
    // were saved.
    EXPECT_EQ(storedProject(p.id)->updatedAt, p.updatedAt) << "Cancel writes nothing";
    EXPECT_FALSE(storedProject(p.id)->icon.has_value());
}

TEST_F(ProjectSettingsSheetTest, InboxesAndSharedProjectsOfOthersOfferTheirOwnActions)
{
    // One row per kind of project: how to shape it, then whether the sharing section, the leave
    // button and the bottom section should show. A null footer skips the footer check, as the
    // shared inbox has no visible sharing section to hold one.
    struct Case {
        const char* what;
        std::function<void(Project&)> shape;
        bool sharing, leave, bottom;
        const char* footer;
    };
    const Case cases[] = {
        {"a friend's project",
         [](Project& r) {
             r.isShared = true;
             r.ownerId = QStringLiteral("bob");
         },
         true, true, true, "This project is shared with you."},
        {"a shared inbox",
         [](Project& r) {
             r.isShared = r.isSharedInbox = true;
             r.ownerId = QStringLiteral("bob");
         },
         false, false, false, nullptr},
        {"the personal inbox", [](Project& r) { r.isPersonalInbox = true; }, true, false, false,
         "Share this project to collaborate with friends."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own project, from unlisted0 to unlisted2, so nothing
        // carries over between rows.
        Project p = project(QStringLiteral("unlisted%1").arg(n++), 0);
        c.shape(p);
        auto sheet = show(p);
        EXPECT_EQ(shown(sheet->sharingSection()), c.sharing);
        EXPECT_EQ(shown(named(*sheet, "projectSettings_button_leaveProject")), c.leave);
        EXPECT_EQ(shown(sheet->bottomSection()), c.bottom);
        // Only the shared inbox lacks this toggle; the personal inbox and a friend's project both
        // keep it.
        EXPECT_EQ(shown(named(*sheet, "projectSettings_toggle_hideFromInbox")), !p.isSharedInbox);
        EXPECT_FALSE(shown(named(*sheet, "projectSettings_button_removeMember")));
        if (c.footer) {
            EXPECT_EQ(sheet->sharingSection()
                          ->findChild<QLabel*>(QStringLiteral("projectSettings_text_sharingFooter"))
                          ->text(),
                      QString::fromLatin1(c.footer));
        }
    }
}

TEST_F(ProjectSettingsSheetTest, DeleteAsksThenWritesAndCloses)
{
    const Project p = putListed(QStringLiteral("doomed"), 0);
    auto sheet = show(p);
    QTest::mouseClick(named<QPushButton>(*sheet, "projectSettings_button_deleteProject"), Qt::LeftButton);
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.message,
              QStringLiteral("This project will be moved to Recently Deleted for 7 days."));
    // Declining must leave the sheet open and usable, which the second click then relies on.
    confirmations.answer(false);
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(named<QPushButton>(*sheet, "projectSettings_button_deleteProject"), Qt::LeftButton);
    confirmations.answer(true);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet closes at once, but the write is waited for. Deleting sets a flag and keeps the
    // record, so it can still be read here, unlike the shared record that Stop Sharing removes.
    waitFor([&] { return storedProject(p.id)->isDeleted; }, "deleted");
}

} // namespace
} // namespace mk::test
