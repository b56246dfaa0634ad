// The project settings sheet's model over Alice's real store with the rules
// on, and the real sharing service for shared projects (Bob and Carol as
// members).
#include "ProjectSettingsWorld.h"

#include "ui/projects/KanbanColumnNames.h"

namespace mk::test {
namespace {

// Adds a shortcut for opening the sheet with Alice's services; Bob's sheets are built by hand in
// the tests because they need his store and sharing service.
class ProjectSettingsModelTest : public ProjectSettingsWorld {
protected:
    // Passing nullopt for uid opens the sheet with no account id, which the ownership cases need.
    // The project is handed over with its id because it is the record shown when the store does
    // not list that id.
    std::unique_ptr<ProjectSettingsModel> model(const Project& p, std::optional<QString> uid = QStringLiteral("alice"))
    {
        auto m = std::make_unique<ProjectSettingsModel>(services(std::move(uid)), p.id, p);
        m->load();
        return m;
    }
};

// Each case stores a project, opens the sheet on it, makes one kind of edit and saves. The stored
// document is then read back to check both the edit and the fields that must stay as they were.
TEST_F(ProjectSettingsModelTest, SaveWritesTheFormOverTheStoredRecord)
{
    putGroup(QStringLiteral("errands"), 1);
    // The group has to be listed before the case that moves a project out of it opens its sheet.
    waitFor([&] { return store().projectGroups().size() == 1; }, "group");
    // stored and edit may be empty when a case needs no special record or no edit, but expect is
    // called without a check and must be set.
    struct Case {
        const char* what;
        std::function<void(Project&)> stored;
        std::function<void(ProjectSettingsModel&)> edit;
        std::function<void(const Project&)> expect;
    };
    const Case cases[] = {
        {"a blank name is written as typed",
         {},
         [](ProjectSettingsModel& m) { m.setName(QStringLiteral("   ")); },
         [](const Project& p) { EXPECT_EQ(p.name, QStringLiteral("   ")); }},
        {"a project without an icon gets the folder",
         [](Project& p) { p.icon.reset(); },
         {},
         [](const Project& p) { EXPECT_EQ(p.icon, QStringLiteral("folder.fill")); }},
        {"no columns left writes the default three", [](Project& p) { p.kanbanColumns = {QStringLiteral("solo")}; },
         [](ProjectSettingsModel& m) {
             // "solo" is the project's one column, so this empties the list. removeColumn does not
             // refuse the last column itself; the default three are put in when the form is saved.
             m.removeColumn(0);
             m.setDefaultView(ProjectViewMode::kanban);
         },
         [](const Project& p) {
             EXPECT_EQ(p.kanbanColumns, KanbanColumnNames::defaultColumns());
             EXPECT_EQ(p.defaultView, ProjectViewMode::kanban);
         }},
        {"the default folder is written as no group", [](Project& p) { p.groupId = QStringLiteral("errands"); },
         [](ProjectSettingsModel& m) { m.setSelectedGroupId(QStringLiteral("__default__")); },
         [](const Project& p) { EXPECT_FALSE(p.groupId.has_value()); }},
        {"a group no longer listed is kept",
         [](Project& p) { p.groupId = QStringLiteral("gone"); },
         {},
         [](const Project& p) { EXPECT_EQ(p.groupId, QStringLiteral("gone")); }},
        {"a custom colour is kept, a swatch replaces it", [](Project& p) { p.color = QStringLiteral("#12AB34"); },
         [](ProjectSettingsModel& m) {
             // A colour outside the named swatches must reach the form unchanged, or saving an
             // untouched sheet would alter it.
             EXPECT_EQ(m.selectedColor(), QStringLiteral("#12AB34"));
             m.setSelectedColor(QStringLiteral("teal"));
         },
         [](const Project& p) { EXPECT_EQ(p.color, QStringLiteral("teal")); }},
        {"a picked custom colour is stored as upper-case hex",
         {},
         [](ProjectSettingsModel& m) { m.setCustomColor(QColor(0x12, 0xab, 0xcd)); },
         [](const Project& p) { EXPECT_EQ(p.color, QStringLiteral("#12ABCD")); }},
        {"no colour clears it and the flags go through", [](Project& p) { p.color = QStringLiteral("red"); },
         [](ProjectSettingsModel& m) {
             m.setSelectedColor(std::nullopt);
             m.setHideFromToday(true);
             m.setHideFromInbox(true);
         },
         [](const Project& p) {
             EXPECT_FALSE(p.color.has_value());
             EXPECT_TRUE(p.hideFromToday);
             EXPECT_TRUE(p.hideFromInbox);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The increment happens here, so the first project is "s0" and is put with the number 1.
        // Projects of earlier cases stay in the store, hence a new id each time.
        const QString id = QStringLiteral("s%1").arg(n++);
        const Project before = putListed(id, n, c.stored);
        auto m = model(before);
        // Attached before save(), because the signal is expected during that call.
        QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
        if (c.edit)
            c.edit(*m);
        // The wait below looks for a changed updatedAt; without moving the clock a save would
        // carry the same stamp as before and could not be noticed.
        cloud->clock().advanceSeconds(1);
        m->save();
        // No event loop runs between save() and this line, so the count proves that the sheet
        // closes during the call. A save with pending permission changes behaves differently and
        // waits for the service.
        EXPECT_EQ(closed.count(), 1) << "closes without waiting for the write";
        waitFor([&] { return storedProject(id) && storedProject(id)->updatedAt != before.updatedAt; }, "saved");
        const Project after = *storedProject(id);
        c.expect(after);
        // Exact equality works because the test clock moves only when told to.
        EXPECT_EQ(after.updatedAt, now());
        // Position and creation time are not on the form, so they have to come through the save as
        // they were.
        EXPECT_EQ(after.sortOrder, before.sortOrder);
        EXPECT_EQ(after.createdAt, before.createdAt);
    }
}

TEST_F(ProjectSettingsModelTest, DeleteMarksTheProjectDeletedAndClosesWithoutAnUndo)
{
    const Project p = putListed(QStringLiteral("gone"), 0);
    auto m = model(p);
    // An edit without a save: the deletion must start from the stored record, or this name would
    // be written along with the flag.
    m->setName(QStringLiteral("edited, never written"));
    QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
    m->deleteProject();
    // At least one, not exactly one, since the sheet also asks to close when the store stops
    // listing its project.
    EXPECT_GE(closed.count(), 1);
    waitFor([&] { return storedProject(p.id) && storedProject(p.id)->isDeleted; }, "deleted");
    const Project after = *storedProject(p.id);
    EXPECT_EQ(after.deletedAt, now());
    EXPECT_EQ(after.name, p.name);
    // Differs from the delete in the project list, which leaves an action to undo.
    EXPECT_TRUE(store().undoActions().isEmpty());
}

// Checks who counts as the owner of a shared project, and that the buttons at the bottom follow
// that answer.
TEST_F(ProjectSettingsModelTest, OwnershipNeedsAPresentMatchingIdUnlessAmOwnerSays)
{
    struct Case {
        const char* what;
        std::optional<bool> amOwner;
        std::optional<QString> ownerId;
        std::optional<QString> uid;
        bool owner;
    };
    // A true amOwner is enough on its own. False or absent is not a refusal but leaves the
    // decision to the ids, so false with "alice" on both sides is still the owner. Two missing ids
    // must not match, although two empty optionals compare equal in C++; a plain comparison would
    // make an unknown user the owner of a project without one.
    const Case cases[] = {
        {"amOwner decides first", true, QStringLiteral("bob"), QStringLiteral("alice"), true},
        {"amOwner without any id", true, std::nullopt, std::nullopt, true},
        {"both ids absent never match", std::nullopt, std::nullopt, std::nullopt, false},
        {"amOwner false, both ids absent", false, std::nullopt, std::nullopt, false},
        {"equal ids", false, QStringLiteral("alice"), QStringLiteral("alice"), true},
        {"other owner", std::nullopt, QStringLiteral("bob"), QStringLiteral("alice"), false},
        {"no account id", std::nullopt, QStringLiteral("alice"), std::nullopt, false},
        {"no owner id", std::nullopt, std::nullopt, QStringLiteral("alice"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The project is never stored, so the model works from the record it is given and the
        // fields set below take effect without waiting for a listener.
        Project p = project(QStringLiteral("unlisted"), 0);
        p.isShared = true;
        p.amOwner = c.amOwner;
        p.ownerId = c.ownerId;
        auto m = model(p, c.uid);
        EXPECT_EQ(m->iAmOwner(), c.owner);
        using A = ProjectSettingsModel::BottomAction;
        // The owner gets two actions, in this order; anyone else can only leave.
        const QList<A> expected = c.owner ? QList<A>{A::stopSharing, A::deleteProject} : QList<A>{A::leaveProject};
        EXPECT_EQ(m->bottomActions(), expected);
    }
}

// Walks through five kinds of project and checks which sections, titles, footers and buttons the
// sheet shows for each.
TEST_F(ProjectSettingsModelTest, SectionsFollowTheKindOfProject)
{
    using A = ProjectSettingsModel::BottomAction;
    // Shared by four of the five kinds; a friend's shared inbox has its own text because it has no
    // separate Hide from Inbox switch.
    const QString projectFooter = QStringLiteral(
        "Hide from Today keeps this project's tasks out of the Today tab. Hide from Inbox keeps its undated tasks out "
        "of the Inbox's No Due Date section.");
    struct Case {
        const char* what;
        std::function<void(Project&)> shape;
        bool sharing;
        QList<A> bottom;
        QString hideTitle;
        bool hideFromInbox;
        QString footer;
        QString sharingFooter;
        bool shareButton;
    };
    // The project starts out owned by Alice, so a case becomes "shared with me" only by naming Bob
    // as owner. The personal inbox looks like an unshared project apart from the bottom, where it
    // offers no action at all: it cannot be deleted.
    const Case cases[] = {
        {"not shared",
         {},
         true,
         {A::deleteProject},
         "Hide from Today",
         true,
         projectFooter,
         "Share this project to collaborate with friends.",
         true},
        {"shared, mine",
         [](Project& p) { p.isShared = true; },
         true,
         {A::stopSharing, A::deleteProject},
         "Hide from Today",
         true,
         projectFooter,
         "Tap checkboxes to change member permissions.",
         true},
        {"shared with me",
         [](Project& p) {
             p.isShared = true;
             p.ownerId = QStringLiteral("bob");
         },
         true,
         {A::leaveProject},
         "Hide from Today",
         true,
         projectFooter,
         "This project is shared with you.",
         false},
        {"a friend's shared inbox",
         [](Project& p) {
             // Needs both flags and another owner. The sharing section is hidden here, but
             // sharingFooter() still returns the text for a member, so the two are checked
             // separately.
             p.isShared = true;
             p.isSharedInbox = true;
             p.ownerId = QStringLiteral("bob");
         },
         false,
         {},
         "Hide Shared Inbox",
         false,
         "When enabled, this shared inbox won't appear in your Inbox or Today tab.",
         "This project is shared with you.",
         false},
        {"the personal inbox",
         [](Project& p) { p.isPersonalInbox = true; },
         true,
         {},
         "Hide from Today",
         true,
         projectFooter,
         "Share this project to collaborate with friends.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = project(QStringLiteral("unlisted"), 0);
        if (c.shape)
            c.shape(p);
        // Opened as Alice, whose id decides whether the ownerId in the case means mine or a
        // friend's.
        auto m = model(p);
        EXPECT_EQ(m->showsSharingSection(), c.sharing);
        EXPECT_EQ(m->bottomActions(), c.bottom);
        EXPECT_EQ(m->hideFromTodayTitle(), c.hideTitle);
        EXPECT_EQ(m->showsHideFromInbox(), c.hideFromInbox);
        EXPECT_EQ(m->visibilityFooter(), c.footer);
        EXPECT_EQ(m->sharingFooter(), c.sharingFooter);
        EXPECT_EQ(m->showsShareButton(), c.shareButton);
    }
}

// A column is stored under a key made from the typed name, and that key decides what counts as a
// duplicate. The test goes through adding, then reordering, then removing.
TEST_F(ProjectSettingsModelTest, ColumnsAddByKeyRemoveAndReorder)
{
    Project p = project(QStringLiteral("unlisted"), 0);
    auto m = model(p);
    // The field is emptied after any name that is not blank, also when its key exists already and
    // no column is added.
    const auto add = [&](const QString& typed) {
        m->setNewColumnName(typed);
        m->addColumn();
        EXPECT_TRUE(m->newColumnName().isEmpty()) << typed.toStdString();
    };
    m->setNewColumnName(QStringLiteral(" \t "));
    // canAddColumn() and addColumn() must agree: calling the latter anyway with a blank name adds
    // nothing.
    EXPECT_FALSE(m->canAddColumn());
    m->addColumn();
    EXPECT_EQ(m->newColumnName(), QStringLiteral(" \t ")) << "a blank name stays in the field";
    add(QStringLiteral("  Review  "));
    add(QStringLiteral("In Review"));
    add(QStringLiteral("Todo"));
    add(QStringLiteral("TO DO"));
    add(QStringLiteral("In Progress"));
    const QStringList keys{"todo", "inProgress", "done", "review", "inreview", "inprogress"};
    EXPECT_EQ(m->kanbanColumns(), keys);
    // The space was dropped when the key was made, so the display name cannot bring it back.
    EXPECT_EQ(ProjectSettingsModel::kanbanColumnDisplay(QStringLiteral("inreview")), QStringLiteral("Inreview"));

    struct Move {
        QList<int> sources;
        int destination;
        QStringList result;
    };
    const Move moves[] = {
        {{0}, 3, {"inProgress", "done", "todo", "review", "inreview", "inprogress"}},
        {{5}, 0, {"inprogress", "todo", "inProgress", "done", "review", "inreview"}},
        {{1, 4}, 6, {"todo", "done", "review", "inprogress", "inProgress", "inreview"}},
        {{2}, 2, keys},
        {{2}, 3, keys},
    };
    for (const Move& mv : moves) {
        // A new sheet per move, since a move changes the columns the next one would start from.
        auto fresh = model(p);
        // The first three keys are the defaults the project comes with, so only the rest are
        // added; a finished key typed as a name yields itself.
        for (const QString& k : keys.mid(3)) {
            fresh->setNewColumnName(k);
            fresh->addColumn();
        }
        fresh->moveColumns(mv.sources, mv.destination);
        EXPECT_EQ(fresh->kanbanColumns(), mv.result);
    }

    // Removes from the front until one column is left, so the last of the six survives.
    while (m->canRemoveColumns())
        m->removeColumn(0);
    EXPECT_EQ(m->kanbanColumns(), QStringList{"inprogress"}) << "the last column has no delete button";
}

TEST_F(ProjectSettingsModelTest, MovesRenumberTiesFirstAndWriteOnlyWhatChanged)
{
    // Tied numbers, as a group numbered from 0 beside another leaves them.
    putListed(QStringLiteral("a"), 0);
    putListed(QStringLiteral("b"), 0);
    putListed(QStringLiteral("c"), 1);
    // listed() returns a pointer that is dereferenced below, so the three projects have to be
    // delivered first.
    waitForProjects(3);
    // Ids in the order the store lists them, read again at each call, so it can be polled in the
    // waits.
    const auto order = [&] {
        QStringList ids;
        for (const Project& p : store().projects())
            ids << p.id;
        return ids;
    };
    ASSERT_EQ(order(), (QStringList{"a", "b", "c"}));
    auto b = model(*listed(store(), QStringLiteral("b")));
    EXPECT_EQ(b->currentIndex(), 1);
    EXPECT_TRUE(b->canMoveUp());
    EXPECT_TRUE(b->canMoveDown());
    // a, b, c at 0, 0, 1 are first numbered 0, 1, 2; then b and a trade, giving b=0, a=1, c=2.
    // Trading the tied zeros alone would have changed nothing.
    b->moveProject(ProjectMoveDirection::up);
    waitFor([&] { return order() == QStringList{"b", "a", "c"}; }, "b moved above a");
    EXPECT_EQ(place(QStringLiteral("b")).first, 0);
    EXPECT_EQ(place(QStringLiteral("a")).first, 1);
    EXPECT_EQ(place(QStringLiteral("c")).first, 2);
    // The same sheet answers from the store's current order, so the move shows without a reload.
    EXPECT_FALSE(b->canMoveUp());

    // Numbers now distinct: a step down writes the two that trade places.
    const Timestamp cStamp = listed(store(), QStringLiteral("c"))->updatedAt;
    // A write from here on would carry a later stamp, so an unchanged updatedAt on c proves it was
    // not written.
    cloud->clock().advanceSeconds(1);
    b->moveProject(ProjectMoveDirection::down);
    waitFor([&] { return order() == QStringList{"a", "b", "c"}; }, "b moved back");
    // Proving that a write did not happen needs time for a stray one to arrive.
    settle();
    EXPECT_EQ(listed(store(), QStringLiteral("c"))->updatedAt, cStamp) << "an unchanged record is not written";
    EXPECT_EQ(b->name(), QStringLiteral("Project b")) << "the form is untouched";

    auto c = model(*listed(store(), QStringLiteral("c")));
    EXPECT_FALSE(c->canMoveDown());
    // Called although canMoveDown() is false: the move itself must do nothing at the end of the
    // list, not rely on a disabled button.
    c->moveProject(ProjectMoveDirection::down);
    auto unlisted = model(project(QStringLiteral("unlisted"), 0));
    EXPECT_EQ(unlisted->currentIndex(), 0);
    EXPECT_FALSE(unlisted->canMoveUp());
    // An unlisted project counts as index 0, so it looks as if it could move down; the move then
    // finds no such project and writes nothing.
    EXPECT_TRUE(unlisted->canMoveDown());
    unlisted->moveProject(ProjectMoveDirection::down);
    settle();
    EXPECT_EQ(order(), (QStringList{"a", "b", "c"})) << "neither writes anything";
}

// The sheet reacts to changes of the store's list and closes when its project is not in it. A
// second sheet, for a project that was never listed, shows that the check runs on a change and not
// on opening.
TEST_F(ProjectSettingsModelTest, ClosesOnlyOnceTheStoreNoLongerListsTheProject)
{
    const Project p = putListed(QStringLiteral("watched"), 0);
    const Project unlisted = project(QStringLiteral("unlisted"), 0);
    auto m = model(p);
    auto fallback = model(unlisted);
    QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
    QSignalSpy fallbackClosed(fallback.get(), &ProjectSettingsModel::dismissRequested);
    EXPECT_EQ(fallback->project().id, QStringLiteral("unlisted")) << "the record it was opened with";
    // Gives an early close time to happen, so that the zero counts below mean something.
    settle();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(fallbackClosed.count(), 0) << "nothing is checked before the list changes";

    Project renamed = p;
    renamed.name = QStringLiteral("Renamed elsewhere");
    // Changes the list through the store, which both sheets watch. The project stays in it, so the
    // first sheet remains open.
    store().updateProject(renamed);
    waitFor([&] { return m->project().name == renamed.name; }, "live record");
    EXPECT_EQ(closed.count(), 0);
    // project() follows the store while name() belongs to the form; reloading the form here would
    // wipe what the user is typing.
    EXPECT_EQ(m->name(), p.name) << "the form is not reloaded";
    // The first change is enough to close this one, as its project is missing from the list.
    EXPECT_GE(fallbackClosed.count(), 1);

    Project gone = renamed;
    // A project marked deleted drops out of the list, which is what closes the sheet; nobody has
    // called deleteProject() on it.
    gone.isDeleted = true;
    store().updateProject(gone);
    waitFor([&] { return closed.count() > 0; }, "closed");
}

// Removes two members one after the other. The first removal leaves the project shared; the second
// also takes the shared record away and turns the project back into a personal one.
TEST_F(ProjectSettingsModelTest, RemovingTheLastMemberUnsharesAndCloses)
{
    const Project p = sharedWith(QStringLiteral("garden"), {QStringLiteral("bob"), QStringLiteral("carol")});
    auto m = model(p);
    ASSERT_EQ(m->sharedMembers().size(), 2);
    EXPECT_EQ(m->removeConfirmationMessage(), QStringLiteral("This person will lose access to the project."));
    QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
    QSignalSpy failed(m.get(), &ProjectSettingsModel::shareFailed);

    // Removal takes two steps: askToRemove() notes the member, performRemoveMember() removes the
    // one noted.
    m->askToRemove(m->sharedMembers().first());
    m->performRemoveMember();
    // Waits for both the shorter list and the end of the running call, because the next removal
    // starts from this state.
    waitFor([&] { return m->sharedMembers().size() == 1 && !m->removingMember(); }, "one member left");
    settle();
    EXPECT_EQ(closed.count(), 0) << "still shared with Carol";
    EXPECT_TRUE(m->project().isShared);
    // The wording depends on how many members are left, so the user is warned before the removal
    // that ends the sharing.
    EXPECT_EQ(
        m->removeConfirmationMessage(),
        QStringLiteral("This is the last shared member. Removing them will convert this project back to personal."));

    m->askToRemove(m->sharedMembers().first());
    m->performRemoveMember();
    waitFor([&] { return closed.count() > 0; }, "closed after unsharing");
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(stored("mk_shared_projects/garden/meta/info"));
    waitFor([&] { return listed(store(), p.id) && !listed(store(), p.id)->isShared; }, "personal again");
    // Looks into the members' own stores: the project must leave their lists too, not just turn
    // personal for Alice.
    waitFor([&] { return !listed(*carol->store, p.id) && !listed(*bob->store, p.id); }, "members lose it");
}

// A refusal by the sharing service reaches the sheet as shareFailed with a sentence to show, and
// the sheet stays open.
TEST_F(ProjectSettingsModelTest, FailuresShowTheServiceSentenceAndKeepTheSheet)
{
    const Project p = sharedWith(QStringLiteral("kept"), {QStringLiteral("bob")});
    auto m = model(p);
    QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
    QSignalSpy failed(m.get(), &ProjectSettingsModel::shareFailed);
    // Alice owns the project, and the service does not let an owner leave. The model passes the
    // call on instead of refusing it itself.
    m->leaveProject();
    waitFor([&] { return failed.count() == 1; }, "leave refused");
    EXPECT_EQ(failed.takeFirst().at(0).toString(),
              QStringLiteral("You must transfer ownership before leaving the project."));

    // Bob, a member, may not stop the sharing.
    auto bobs = std::make_unique<ProjectSettingsModel>(
        ProjectSettingsModel::Services{bob->store.get(), bob->share.get(), &cloud->clock(), QStringLiteral("bob")},
        p.id, *listed(*bob->store, p.id));
    // model() loads the sheet for Alice; this one is built by hand with Bob's services and has to
    // be loaded here.
    bobs->load();
    EXPECT_FALSE(bobs->iAmOwner());
    QSignalSpy bobFailed(bobs.get(), &ProjectSettingsModel::shareFailed);
    bobs->stopSharing();
    waitFor([&] { return bobFailed.count() == 1; }, "stop refused");
    // takeFirst() also empties the spy, so the count of 0 checked after Bob leaves covers only
    // that later call.
    EXPECT_EQ(bobFailed.takeFirst().at(0).toString(), QStringLiteral("Only the owner can stop sharing."));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(stored("mk_shared_projects/kept/meta/info"));

    // Bob may not stop the sharing but may leave, and that success closes the very sheet that had
    // survived the refusal.
    QSignalSpy bobClosed(bobs.get(), &ProjectSettingsModel::dismissRequested);
    bobs->leaveProject();
    waitFor([&] { return bobClosed.count() > 0; }, "Bob left");
    EXPECT_EQ(bobFailed.count(), 0);
}

// Permission clicks collect on the sheet and reach the service only through save(). The test
// covers cancelling, saving and a refused save, each with a sheet of its own.
TEST_F(ProjectSettingsModelTest, PermissionChangesWaitForSaveAndCancelLeavesTheStoredOnes)
{
    const Project p = sharedWith(QStringLiteral("rights"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // Reads the flags from the store passed in, so the same lambda shows Alice's and Bob's view.
    // The project must be listed there; a user who is not a member gives default flags.
    const auto storedRights = [&](const FirestoreService& s, const QString& uid) {
        for (const SharedProjectMember& m : listed(s, p.id)->members.value_or(QList<SharedProjectMember>{}))
            if (m.userId == uid)
                return m.permissions;
        return SharingPermissions{};
    };
    SharingPermissions viewAndAdd = SharingPermissions::viewOnly();
    viewAndAdd.canAdd = true;

    // Several clicks, then Cancel: nothing was written.
    {
        auto m = model(p);
        // A copy with the flags as stored. It is used for several changes in a row, so the model
        // must go by the member and not by the flags in the copy.
        const SharedProjectMember bobRow = m->sharedMembers().first();
        m->changePermissions(bobRow, SharingPermissions::viewOnly());
        m->changePermissions(bobRow, viewAndAdd);
        m->changePermissions(m->sharedMembers().last(), SharingPermissions::viewOnly());
        // shownMembers() lays the pending changes over the stored flags and the last click wins,
        // while sharedMembers() keeps reporting what is stored.
        EXPECT_EQ(m->shownMembers().first().permissions, viewAndAdd);
        EXPECT_EQ(m->sharedMembers().first().permissions, SharingPermissions::all()) << "the stored flags";
        settle();
        EXPECT_EQ(storedRights(store(), QStringLiteral("bob")), SharingPermissions::all());
        // Back to the stored flags: nothing is left to write.
        m->changePermissions(bobRow, SharingPermissions::all());
        m->changePermissions(m->sharedMembers().last(), SharingPermissions::all());
        // Pending means different from stored, not clicked, so returning to the original flags
        // empties the list of changes.
        EXPECT_FALSE(m->hasPendingPermissions());
        // Leaves one change open on purpose: the sheet is destroyed at the end of this block, and
        // that must not write it.
        m->changePermissions(bobRow, SharingPermissions::viewOnly());
    }
    settle();
    EXPECT_EQ(storedRights(store(), QStringLiteral("bob")), SharingPermissions::all()) << "Cancel wrote nothing";
    EXPECT_EQ(storedRights(*bob->store, QStringLiteral("bob")), SharingPermissions::all());

    // Save writes the last flags of each changed member once and then closes.
    {
        auto m = model(p);
        QSignalSpy closed(m.get(), &ProjectSettingsModel::dismissRequested);
        QSignalSpy failed(m.get(), &ProjectSettingsModel::shareFailed);
        const SharedProjectMember bobRow = m->sharedMembers().first();
        m->changePermissions(bobRow, SharingPermissions::viewOnly());
        m->changePermissions(bobRow, viewAndAdd);
        m->save();
        // With permissions to write, the sheet closes only after the service has answered, so this
        // needs a wait where a save of the form alone does not.
        waitFor([&] { return closed.count() == 1; }, "closed once the write was taken");
        EXPECT_EQ(failed.count(), 0);
        EXPECT_FALSE(m->hasPendingPermissions());
        // Closing does not mean that the new flags are back from the listener, so delivery gets a
        // wait of its own.
        waitFor([&] { return storedRights(store(), QStringLiteral("bob")) == viewAndAdd; }, "delivered");
        EXPECT_EQ(storedRights(store(), QStringLiteral("carol")), SharingPermissions::all()) << "Carol untouched";
        waitFor([&] { return storedRights(*bob->store, QStringLiteral("bob")) == viewAndAdd; }, "Bob sees it");
    }

    // Bob may not change anyone's rights: the service's sentence is shown
    // and his sheet stays, the change still on it.
    auto bobs = std::make_unique<ProjectSettingsModel>(
        ProjectSettingsModel::Services{bob->store.get(), bob->share.get(), &cloud->clock(), QStringLiteral("bob")},
        p.id, *listed(*bob->store, p.id));
    bobs->load();
    QSignalSpy bobFailed(bobs.get(), &ProjectSettingsModel::shareFailed);
    QSignalSpy bobClosed(bobs.get(), &ProjectSettingsModel::dismissRequested);
    SharedProjectMember owner;
    // Bob's sheet lists Alice, as the list leaves out the user who is looking. The assertion below
    // catches a loop that found nobody.
    for (const SharedProjectMember& m : bobs->sharedMembers())
        if (m.userId == QStringLiteral("alice"))
            owner = m;
    ASSERT_EQ(owner.userId, QStringLiteral("alice"));
    bobs->changePermissions(owner, SharingPermissions::viewOnly());
    bobs->save();
    waitFor([&] { return bobFailed.count() == 1; }, "refused");
    EXPECT_FALSE(bobFailed.first().at(0).toString().isEmpty());
    EXPECT_EQ(bobClosed.count(), 0);
    // The refused change stays pending and saving has ended, so Bob can see it and press Save
    // again.
    EXPECT_TRUE(bobs->hasPendingPermissions());
    EXPECT_FALSE(bobs->isSaving());
}

// Save was pressed: closing the sheet before the service answered (Cancel,
// Escape, the window closed) leaves no changed member unwritten.
TEST_F(ProjectSettingsModelTest, SavedPermissionsAreAllWrittenWhenTheSheetClosesMeanwhile)
{
    const Project p = sharedWith(QStringLiteral("closing"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // Returns default flags for a user it does not find, so a missing member does not stop the
    // polling below.
    const auto storedRights = [&](const QString& uid) {
        for (const SharedProjectMember& m : listed(store(), p.id)->members.value_or(QList<SharedProjectMember>{}))
            if (m.userId == uid)
                return m.permissions;
        return SharingPermissions{};
    };
    {
        auto m = model(p);
        // Changes both members, so that the writes still to come after the sheet closes are
        // covered and not just one already on its way.
        for (const SharedProjectMember& member : m->sharedMembers())
            if (member.userId != QStringLiteral("alice"))
                m->changePermissions(member, SharingPermissions::viewOnly());
        m->save();
        // Makes sure the block ends while the save is still running; if it had finished, closing
        // the sheet would test nothing.
        ASSERT_TRUE(m->isSaving()) << "the service answers later";
    }
    // The model is gone by now, so the writes have to complete without it.
    waitFor(
        [&] {
            return storedRights(QStringLiteral("bob")) == SharingPermissions::viewOnly() &&
                   storedRights(QStringLiteral("carol")) == SharingPermissions::viewOnly();
        },
        "both members written");
}

// The first press shares the project and then asks for the friend picker; once the project is
// shared, a press goes straight to the picker.
TEST_F(ProjectSettingsModelTest, SharingAProjectOpensTheFriendPickerOnce)
{
    const Project p = putListed(QStringLiteral("solo"), 0);
    auto m = model(p);
    QSignalSpy picker(m.get(), &ProjectSettingsModel::friendPickerRequested);
    EXPECT_EQ(m->shareButtonText(), QStringLiteral("Share Project"));
    m->shareOrAddUser();
    EXPECT_TRUE(m->sharingInProgress());
    // A second press while sharing is under way must be ignored, or the picker would be requested
    // twice.
    m->shareOrAddUser();
    waitFor([&] { return !m->sharingInProgress(); }, "shared");
    ASSERT_EQ(picker.count(), 1);
    EXPECT_EQ(picker.first().at(0).toString(), p.id);
    // The end of the service call and the delivery to the store are separate events, and the
    // button text follows the delivered record.
    waitFor([&] { return m->project().isShared; }, "delivered shared");
    EXPECT_EQ(m->shareButtonText(), QStringLiteral("Add User"));
    EXPECT_TRUE(m->sharedMembers().isEmpty()) << "Alice herself is not listed";
    m->shareOrAddUser();
    // No wait is needed, because an already shared project has nothing to do before the picker.
    EXPECT_EQ(picker.count(), 2);
    // The second argument carries the ids of the present members. It includes Alice, although the
    // sheet's own member list leaves her out.
    EXPECT_EQ(picker.last().at(1).toStringList(), QStringList{"alice"});
}

} // namespace
} // namespace mk::test
