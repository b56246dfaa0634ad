// The template editor's rules and actions over a real store and the real
// sharing service, with the access rules on.
#include "TemplatesWorld.h"
#include "support/ParamNames.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;
using namespace std::chrono_literals;

namespace {

class TemplateEditorModelTest : public TemplatesWorld {
protected:
    // Gives each item as "title=sortOrder" in list order, so one comparison covers both the
    // sequence and the numbering.
    static QStringList titles(const TemplateEditorModel& m)
    {
        QStringList out;
        for (const TemplateItem& i : m.items())
            out << QStringLiteral("%1=%2").arg(i.title).arg(i.sortOrder);
        return out;
    }
};

// Follows one sheet from empty to saved. The draft id is known before anything is stored, which is
// how the test can find the document afterwards.
TEST_F(TemplateEditorModelTest, NewSheetNamesItemsAndSavesUnderItsDraftId)
{
    TemplateEditorModel editor(editorServices(*ann), std::nullopt);
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(editor.windowTitle(), "New Template");
    EXPECT_EQ(editor.icon(), "list.clipboard");
    EXPECT_EQ(editor.itemsHeader(), "Items (0)");
    EXPECT_FALSE(editor.canDeleteTemplate());
    EXPECT_FALSE(editor.showsReadOnlyNotice());
    EXPECT_EQ(editor.shareButtonText(), "Save & Share Template");
    // The blanks cover a null string, plain spaces, and a tab with the wide space U+3000, so the
    // check has to know Unicode white space and not just the ASCII space.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\u3000")}) {
        editor.setName(blank);
        EXPECT_FALSE(editor.canSaveTemplate()) << blank.toStdString();
        EXPECT_FALSE(editor.shareButtonEnabled());
    }
    editor.setName("  Packing  ");
    EXPECT_TRUE(editor.canSaveTemplate());

    // Return on blanks changes nothing and keeps the text.
    editor.setNewItemTitle("   ");
    EXPECT_FALSE(editor.canAddItem());
    editor.addItem();
    EXPECT_TRUE(editor.items().isEmpty());
    EXPECT_EQ(editor.newItemTitle(), "   ");
    // Item titles are trimmed when added, unlike the template's name, which is stored with its
    // outer spaces. The field is emptied after each successful add, ready for the next title.
    for (const char* typed : {"  Socks ", "Passport", "\tCharger"}) {
        editor.setNewItemTitle(QString::fromUtf8(typed));
        editor.addItem();
        EXPECT_TRUE(editor.newItemTitle().isEmpty());
    }
    EXPECT_EQ(titles(editor), QStringList({"Socks=0", "Passport=1", "Charger=2"}));
    // Moving index 2 to index 0 puts Charger first and renumbers the whole list from 0. The
    // removal below renumbers it again, so no gap is left.
    editor.moveItem(2, 0);
    EXPECT_EQ(titles(editor), QStringList({"Charger=0", "Socks=1", "Passport=2"}));
    editor.removeItem(editor.items().first().id);
    EXPECT_EQ(titles(editor), QStringList({"Socks=0", "Passport=1"}));

    editor.save();
    ASSERT_TRUE(spinUntil([&] { return templateIn(*ann->store, editor.draftTemplateId()).has_value(); }));
    const TaskTemplate stored = *templateIn(*ann->store, editor.draftTemplateId());
    EXPECT_EQ(stored.name, "  Packing  ") << "the name is stored as typed";
    // Compares whole items, not only titles, so what was stored must match what the editor holds.
    EXPECT_EQ(stored.items, editor.items());
    EXPECT_FALSE(editor.isNew()) << "a saved sheet edits what it wrote";
    EXPECT_EQ(editor.windowTitle(), "Edit Template");
}

// Stored sort orders need not be consecutive. Loading and adding leave 3 and 7 as they are; only a
// removal renumbers.
TEST_F(TemplateEditorModelTest, LoadedGapsStayUntilTheFirstRemovalAndSaveWritesInPlace)
{
    const TaskTemplate t = ownTemplate(*ann, "t1", {line("a", "A", 3), line("b", "B", 7)});
    // Moves the clock on after the template is made, so that an updatedAt equal to now can only
    // come from the save and createdAt can be seen to stay behind.
    cloud->clock().advanceSeconds(30);
    TemplateEditorModel editor(editorServices(*ann), t);
    EXPECT_FALSE(editor.isNew());
    EXPECT_FALSE(editor.canDeleteTemplate()) << "an unshared template has no owner: deleted from the tab";
    EXPECT_EQ(editor.shareButtonText(), "Share Template");
    editor.setNewItemTitle("C");
    editor.addItem();
    // A new item takes the item count as its sort order, here 2, and goes to the end of the list
    // whatever the orders before it are.
    EXPECT_EQ(titles(editor), QStringList({"A=3", "B=7", "C=2"}));
    editor.setName("Renamed");
    editor.save();
    // The lookup is dereferenced without a check because "t1" is in the store from the start; only
    // its name is awaited.
    ASSERT_TRUE(spinUntil([&] { return templateIn(*ann->store, "t1")->name == "Renamed"; }));
    const TaskTemplate saved = *templateIn(*ann->store, "t1");
    EXPECT_EQ(saved.createdAt, t.createdAt);
    EXPECT_EQ(saved.sortOrder, t.sortOrder);
    EXPECT_EQ(saved.updatedAt, cloud->clock().now());
    EXPECT_FALSE(saved.isDeleted);
    EXPECT_EQ(ann->store->templates().size(), 1) << "no second template";
    // Removing A numbers the rest by position, so 7 and 2 become 0 and 1. This happens in the
    // editor only, as no save follows.
    editor.removeItem("a");
    EXPECT_EQ(titles(editor), QStringList({"B=0", "C=1"}));
}

// Three ways a template is read-only for Ann; edits stay possible on screen.
struct ReadOnlyCase {
    const char* name;
    int kind; // 0: shared by Bea without edit, 1: in a shared project without edit, 2: unknown project
};

MK_PRINT_ROW_AS(ReadOnlyCase, name)

class ReadOnlyTemplates : public TemplateEditorModelTest, public testing::WithParamInterface<ReadOnlyCase> {};

// Only the first kind is a template that really arrives from another user. The other two are built
// in memory and never stored, since the editor judges them by the project their projectId names.
TEST_P(ReadOnlyTemplates, ShowTheNoticeAndKeepSaveOff)
{
    std::optional<TaskTemplate> t;
    switch (GetParam().kind) {
    case 0:
        shared(*bea, "bt", {{ann, SharingPermissions::viewOnly()}});
        ASSERT_TRUE(spinUntil([&] { return incomingIn(*ann->store, "bt").has_value(); }));
        t = incomingIn(*ann->store, "bt");
        break;
    case 1: {
        sharedProject("sp", SharingPermissions{true, true, false, true}, 0);
        // The project has to be in Ann's store before the editor is built; otherwise this row
        // would test the same thing as the unknown project.
        ASSERT_TRUE(spinUntil([&] {
            for (const Project& p : ann->store->projects())
                if (p.id == "sp")
                    return true;
            return false;
        }));
        TaskTemplate inProject;
        inProject.id = "pt";
        inProject.name = "Project template";
        inProject.projectId = "sp";
        t = inProject;
        break;
    }
    // No project with this id is put in the store. A project that cannot be found counts as one
    // without the right to edit.
    default: {
        TaskTemplate orphan;
        orphan.id = "ot";
        orphan.name = "Orphan";
        orphan.projectId = "gone";
        t = orphan;
    }
    }
    TemplateEditorModel editor(editorServices(*ann), t);
    EXPECT_TRUE(editor.showsReadOnlyNotice());
    EXPECT_FALSE(editor.canSaveTemplate());
    EXPECT_FALSE(editor.canDeleteTemplate());
    editor.setNewItemTitle("Extra");
    editor.addItem();
    // currentTemplate() includes unsaved edits, so a read-only template can still be changed on
    // screen and applied. The in-memory templates start with no items and end with one.
    EXPECT_EQ(editor.currentTemplate().items.size(), t->items.size() + 1) << "apply takes the edits";
}

INSTANTIATE_TEST_SUITE_P(Table, ReadOnlyTemplates,
                         testing::Values(ReadOnlyCase{"shared without edit", 0},
                                         ReadOnlyCase{"shared project without edit", 1},
                                         ReadOnlyCase{"unknown project", 2}),
                         [](const testing::TestParamInfo<ReadOnlyCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

// Sharing from a sheet that was never saved must give the template, its shared record and the
// later save one and the same id, or a second template would appear.
TEST_F(TemplateEditorModelTest, ShareFromANewSheetStampsTheCopyOpensThePickerAndSavesTheSameDocument)
{
    TemplateEditorModel editor(editorServices(*ann), std::nullopt);
    QSignalSpy picker(&editor, &TemplateEditorModel::friendPickerRequested);
    editor.setName("Camp");
    editor.shareFromEditor();
    EXPECT_TRUE(editor.shareActionInFlight());
    EXPECT_EQ(editor.shareButtonText(), "Sharing...");
    // These three calls come while the first share is still running and are dropped. Had the
    // second share gone through, the picker would have been requested twice.
    editor.shareFromEditor();
    editor.stopSharing();
    editor.removeMember(SharedProjectMember{});
    ASSERT_TRUE(spinUntil([&] { return !editor.shareActionInFlight(); }));
    ASSERT_EQ(picker.count(), 1) << "taps while in flight start nothing";

    // The signal carries the template itself, already stamped with owner and shared id, so whoever
    // opens the picker need not wait for the store to catch up.
    const TaskTemplate stamped = picker.first().at(0).value<TaskTemplate>();
    EXPECT_EQ(stamped.id, editor.draftTemplateId());
    EXPECT_EQ(stamped.sharedTemplateId, editor.draftTemplateId());
    EXPECT_EQ(stamped.ownerId, "ann");
    ASSERT_TRUE(editor.sharingTemplate());
    // Waited for separately: the end of the action and the sharing state shown by the editor need
    // not change at the same moment.
    ASSERT_TRUE(spinUntil([&] { return editor.sharingVariant() == TemplateEditorModel::SharingVariant::shared; }));
    EXPECT_EQ(editor.sharingTitle(), "Shared Template");
    EXPECT_TRUE(editor.canDeleteTemplate()) << "its owner may now delete it";

    editor.setName("Camp 2");
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return templateIn(*ann->store, editor.draftTemplateId())->name == "Camp 2"; }));
    EXPECT_EQ(ann->store->templates().size(), 1);
}

// The field "others" counts members besides the owner and matters only when Ann owns the template;
// "ownerNamed" matters only when she does not.
struct HeaderCase {
    const char* name;
    bool annOwns;
    int others;
    bool ownerNamed;
    const char* title;
    const char* subtitle;
};

MK_PRINT_ROW_AS(HeaderCase, name)

class SharingHeaders : public TemplateEditorModelTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(SharingHeaders, NameWhoSharesAndHowMany)
{
    const HeaderCase& c = GetParam();
    TaskTemplate t;
    if (c.annOwns) {
        QList<std::pair<User*, SharingPermissions>> members;
        // The tests add up: 0 adds nobody, 1 adds Bea, and 2 adds Bea and Cy.
        if (c.others > 0)
            members.append({bea, SharingPermissions::all()});
        if (c.others > 1)
            members.append({cy, SharingPermissions::viewOnly()});
        shared(*ann, "st", members);
        // The store's member list includes the owner, hence the extra one: with two others the
        // wait is for three.
        ASSERT_TRUE(spinUntil(
            [&] { return ann->store->templateMembers(*templateIn(*ann->store, "st")).size() == c.others + 1; }));
        t = *templateIn(*ann->store, "st");
    } else {
        shared(*bea, "st", {{ann, SharingPermissions::all()}});
        ASSERT_TRUE(spinUntil([&] { return incomingIn(*ann->store, "st").has_value(); }));
        t = *incomingIn(*ann->store, "st");
        // The name is cleared and the shared id points to a record this test never makes, so
        // neither leads to Bea and the title falls back to "Unknown".
        if (!c.ownerNamed) {
            t.ownerName.reset();
            t.sharedTemplateId = "unknown-record";
        }
    }
    TemplateEditorModel editor(editorServices(*ann), t);
    EXPECT_EQ(editor.sharingVariant(), TemplateEditorModel::SharingVariant::shared);
    EXPECT_EQ(editor.sharingTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(editor.sharingSubtitle(), QString::fromUtf8(c.subtitle));
    EXPECT_EQ(editor.sharedTemplateMembers().size(), c.annOwns ? c.others : editor.sharedTemplateMembers().size());
    for (const SharedProjectMember& m : editor.sharedTemplateMembers())
        EXPECT_NE(m.userId, "ann") << "the viewer is never listed";
    // Being a member with all permissions is not enough to manage sharing or delete; both follow
    // ownership alone.
    EXPECT_EQ(editor.canManageSharing(), c.annOwns);
    EXPECT_EQ(editor.canDeleteTemplate(), c.annOwns);
}

// The table holds plain pointers to these texts. That works because string literals last for the
// whole run.
const char* const kOwnerSubtitle = "People you add can use this template in Inbox or any project.";
const char* const kMemberSubtitle = "You can apply this template to Inbox or any project.";

INSTANTIATE_TEST_SUITE_P(
    Table, SharingHeaders,
    testing::Values(HeaderCase{"owner alone", true, 0, true, "Shared Template", kOwnerSubtitle},
                    HeaderCase{"owner with two", true, 2, true, "Shared with 2", kOwnerSubtitle},
                    HeaderCase{"member owner named", false, 0, true, "Shared by Bea", kMemberSubtitle},
                    HeaderCase{"member owner unknown", false, 0, false, "Shared by Unknown", kMemberSubtitle}),
    [](const testing::TestParamInfo<HeaderCase>& row) { return paramName(row.index, row.param.name); });

TEST_F(TemplateEditorModelTest, FailuresAlertOnceWithTheServiceSentence)
{
    // Bea's template shared with Ann: Ann is not its owner, so stopping
    // sharing and removing Bea are refused by the service.
    shared(*bea, "bt", {{ann, SharingPermissions::all()}});
    ASSERT_TRUE(spinUntil([&] { return incomingIn(*ann->store, "bt").has_value(); }));
    TemplateEditorModel editor(editorServices(*ann), *incomingIn(*ann->store, "bt"));
    QSignalSpy alerts(&editor, &TemplateEditorModel::shareFailed);
    editor.stopSharing();
    // The second action may start only when the first has ended, since actions asked for in
    // between are dropped and there would be one alert, not two.
    ASSERT_TRUE(spinUntil([&] { return !editor.shareActionInFlight(); }));
    SharedProjectMember owner;
    owner.userId = "bea";
    editor.removeMember(owner);
    ASSERT_TRUE(spinUntil([&] { return !editor.shareActionInFlight(); }));
    ASSERT_EQ(alerts.count(), 2);
    EXPECT_EQ(alerts.at(0).at(0).toString(), "Only the template owner can stop sharing.");
    // Only the fixed start of this sentence is compared; the detail after the colon is left open.
    EXPECT_TRUE(alerts.at(1).at(0).toString().startsWith("Failed to remove person: "))
        << alerts.at(1).at(0).toString().toStdString();
    EXPECT_EQ(editor.sharingVariant(), TemplateEditorModel::SharingVariant::shared) << "nothing else changes";
}

TEST_F(TemplateEditorModelTest, OwnerRemovesAMemberAndStopsSharing)
{
    shared(*ann, "st", {{bea, SharingPermissions::all()}});
    // The two members are Ann and Bea. The editor leaves out the viewer, so its own list below
    // holds only Bea.
    ASSERT_TRUE(spinUntil([&] { return ann->store->templateMembers(*templateIn(*ann->store, "st")).size() == 2; }));
    TemplateEditorModel editor(editorServices(*ann), *templateIn(*ann->store, "st"));
    ASSERT_EQ(editor.sharedTemplateMembers().size(), 1);
    editor.removeMember(editor.sharedTemplateMembers().first());
    ASSERT_TRUE(spinUntil([&] { return editor.sharedTemplateMembers().isEmpty(); }));
    // With nobody left the title loses its number, but the template is still shared until
    // stopSharing() runs.
    EXPECT_EQ(editor.sharingTitle(), "Shared Template");

    editor.stopSharing();
    ASSERT_TRUE(spinUntil([&] { return !editor.shareActionInFlight(); }));
    ASSERT_TRUE(
        spinUntil([&] { return editor.sharingVariant() == TemplateEditorModel::SharingVariant::privateTemplate; }));
    EXPECT_EQ(editor.sharingTitle(), "Private Template");
    // Stopping also clears the owner from the saved template, which leaves it like one that was
    // never shared.
    EXPECT_FALSE(editor.savedTemplate()->ownerId);
}

// The inner block destroys the editor right after the share starts. The draft id is copied out
// first, because it is needed to find the shared record once the editor is gone.
TEST_F(TemplateEditorModelTest, ClosingWhileSharingIsSafeAndTheShareStillLands)
{
    QString draft;
    {
        TemplateEditorModel editor(editorServices(*ann), std::nullopt);
        editor.setName("Gone soon");
        draft = editor.draftTemplateId();
        editor.shareFromEditor();
    }
    EXPECT_TRUE(spinUntil([&] { return stored("mk_shared_templates/" + draft + "/meta/info").has_value(); }));
}

TEST_F(TemplateEditorModelTest, DeleteMakesOneUndoEntryThatGoesAfterFiveSeconds)
{
    // The store takes ownership of the timers, so a reference is kept for moving time by hand.
    // They are put in place before the delete, so that the undo entry is timed by them.
    auto owned = std::make_unique<ManualUndoDismissalTimers>();
    ManualUndoDismissalTimers& timers = *owned;
    ann->store->setUndoDismissalTimers(std::move(owned));
    // Shared with nobody, but sharing still makes Ann the owner, and the editor allows deletion
    // only to an owner.
    shared(*ann, "st", {});
    TemplateEditorModel editor(editorServices(*ann), *templateIn(*ann->store, "st"));
    ASSERT_TRUE(editor.canDeleteTemplate());
    editor.deleteTemplate();
    // The undo entry is there as soon as the call returns, while the template leaves the store's
    // list a little later and is waited for.
    ASSERT_EQ(ann->store->undoActions().size(), 1);
    EXPECT_EQ(ann->store->undoActions().first().type, UndoAction::UndoType::templateDeleted);
    ASSERT_TRUE(spinUntil([&] { return !templateIn(*ann->store, "st"); }));
    // A deleted template moves to the deleted list and keeps its id there.
    bool listed = false;
    for (const TaskTemplate& d : ann->store->deletedTemplates())
        listed = listed || d.id == "st";
    EXPECT_TRUE(listed);
    // Checks both sides of the limit: at 4900 ms the entry is still there, and 100 ms more makes
    // exactly 5000 ms, when it goes.
    timers.advance(4900ms);
    EXPECT_EQ(ann->store->undoActions().size(), 1);
    timers.advance(100ms);
    EXPECT_TRUE(ann->store->undoActions().isEmpty());
}

} // namespace
