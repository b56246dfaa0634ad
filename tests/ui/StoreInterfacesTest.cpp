// The screens' narrow store interfaces follow the store: each change signal
// an interface declares fires when the store publishes the list it stands
// for, over a real store on the embedded database.
#include "sharing/ShareService.h"
#include "store/Records.h"
#include "store/StoreTest.h"
#include "support/ParamNames.h"
#include "ui/calendar/CalendarStore.h"
#include "ui/calendar/HistoryStore.h"
#include "ui/components/AlertsStore.h"
#include "ui/components/TaskRowStore.h"
#include "ui/notes/NotesStore.h"
#include "ui/projects/KanbanStore.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/projects/TemplatesTabStore.h"
#include "ui/sharing/FriendsStore.h"
#include "ui/sharing/SharingStore.h"
#include "ui/stats/StatsStore.h"
#include "ui/tasks/AllTasksStore.h"
#include "ui/tasks/TaskEditorStore.h"
#include "ui/templates/TemplatesStore.h"
#include "ui/today/SearchStore.h"
#include "ui/today/TodayStore.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace mk;
using namespace mk::test;

namespace {

// Gives the table's free functions a store to work with: a session for "ann" that is already
// listening, and a separate ShareService. The using declarations make the base's members public,
// because those functions are not members of the class.
class StoreInterfacesTest : public StoreTest {
public:
    // The table's changes write through these.
    using StoreTest::now;
    using StoreTest::put;
    using StoreTest::settle;
    using StoreTest::shareProjectWith;
    // Not owned here; it points to the session that the base fixture returns by reference, and is
    // set anew for each test.
    Session* ann = nullptr;
    // The sharing services the sharing door stands on.
    std::unique_ptr<ShareService> share;

protected:
    void SetUp() override
    {
        // The base must be ready before listening() can open a session on it.
        StoreTest::SetUp();
        ann = &listening("ann");
        share = std::make_unique<ShareService>();
    }

    void TearDown() override
    {
        // Dropped before the base tears down the store. The door of a test is a local of the test
        // body, so it is already gone by then.
        share.reset();
        StoreTest::TearDown();
    }
};

// One row of the table: which interface to build, which of its signals to watch, and what to do to
// the store so that the signal should fire.
struct SignalCase {
    const char* name;
    // A function rather than a ready object, because the rows are built before any fixture exists.
    // The result is a plain QObject, which is enough to attach a spy.
    std::function<std::unique_ptr<QObject>(StoreInterfacesTest&)> door;
    // The signal, as SIGNAL() spells it.
    const char* signal;
    // What the store is given to publish.
    std::function<void(StoreInterfacesTest&)> change;
};

// Builds any interface whose constructor takes the store alone, so a new one of that kind needs no
// function of its own, just doorOf with its type in the table.
template <typename Door>
std::unique_ptr<QObject> doorOf(StoreInterfacesTest& t)
{
    return std::make_unique<Door>(*t.ann->store);
}

// Separate from doorOf because this constructor takes two things: the store as a pointer and the
// ShareService, whose error the row for this door changes.
std::unique_ptr<QObject> sharingDoor(StoreInterfacesTest& t)
{
    return std::make_unique<FirestoreSharingStore>(t.ann->store.get(), *t.share);
}

// Written as a document under ann's own path, not through the interface under test, so the signal
// has to come by way of the store's listening.
void aNote(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/notes/n1", makeNote("n1", "Note", 0, t.now()).toFirestoreData());
}

void aProject(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/projects/p1", makeProject("p1", "Project", 0, t.now()).toFirestoreData());
}

// A deleted project lies in the same collection as a live one and differs by its flag and deletion
// time. The store has to sort it into the deleted list for the row's signal to fire.
void aDeletedProject(StoreInterfacesTest& t)
{
    Project p = makeProject("p2", "Gone", 0, t.now());
    p.isDeleted = true;
    p.deletedAt = t.now();
    t.put("mk_users/ann/projects/p2", p.toFirestoreData());
}

// The id in the path and the id in the record agree, as in the other changes here. The two times
// are both the fixture's now.
void aProjectGroup(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/projectGroups/g1", ProjectGroup{"g1", "Group", 0, t.now(), t.now()}.toFirestoreData());
}

// Same id as the project group but in another collection, so the two do not meet.
void aTemplateGroup(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/templateGroups/g1", TemplateGroup{"g1", "Group", 0, t.now(), t.now()}.toFirestoreData());
}

void aTemplate(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/templates/t1", makeTemplate("t1", "Template", 0, t.now()).toFirestoreData());
}

// As with projects, the flag and the time are what make this a deleted template; the path is that
// of any other template.
void aDeletedTemplate(StoreInterfacesTest& t)
{
    TaskTemplate d = makeTemplate("t2", "Gone", 0, t.now());
    d.isDeleted = true;
    d.deletedAt = t.now();
    t.put("mk_users/ann/templates/t2", d.toFirestoreData());
}

void aTask(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/tasks/k1", makeTask("k1", "Task", t.now()).toFirestoreData());
}

// A completion here leaves an undo entry.
void anUndoEntry(StoreInterfacesTest& t)
{
    // The task must be in the store's list before it can be completed, so the write is settled
    // first. The loop then picks k1 out of the published tasks; were it not there, nothing would
    // be completed and the row would fail for want of a signal.
    aTask(t);
    t.settle();
    for (const MKTask& k : t.ann->store->tasks())
        if (k.id == QStringLiteral("k1"))
            t.ann->store->completeTaskWithUndo(k);
}

// Uses k2, not the k1 of aTask, and sets both the flag and the deletion time before writing to the
// ordinary tasks collection.
void aDeletedTask(StoreInterfacesTest& t)
{
    MKTask k = makeTask("k2", "Gone", t.now());
    k.isDeleted = true;
    k.deletedAt = t.now();
    t.put("mk_users/ann/tasks/k2", k.toFirestoreData());
}

// Serves the rows for shared notes and for shared tasks alike, so it writes one of each; a row
// watches just one of the two signals.
void aSharedProjectsItems(StoreInterfacesTest& t)
{
    t.shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    // Lets ann's store take in the shared project before anything is written beneath it.
    t.settle();
    // The record names its project in projectId as well as in its path, and both say "sp". The
    // path is under the shared projects, not under ann's own documents.
    MKNote n = makeNote("sn", "Shared note", 0, t.now());
    n.projectId = QStringLiteral("sp");
    t.put("mk_shared_projects/sp/notes/sn", n.toFirestoreData());
    MKTask k = makeTask("sk", "Shared task", t.now());
    k.projectId = QStringLiteral("sp");
    t.put("mk_shared_projects/sp/tasks/sk", k.toFirestoreData());
}

// Streak and counters are two documents under ann's profile, and each has a signal of its own, so
// the two changes are kept apart.
void aStreak(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/profile/streaks",
          docdb::Map{{"currentStreak", 2}, {"longestStreak", 3}, {"streakStartDate", QStringLiteral("2026-03-09")}});
}

void aCounter(StoreInterfacesTest& t)
{
    t.put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCompleted", 4}, {"totalTasksCreated", 9}});
}

// The friendship is one document for both people. Ann's id stands in the userIds list as well as
// in user1Id, and the names are stored beside the ids.
void aFriend(StoreInterfacesTest& t)
{
    t.put("mk_friends/f1", {{"userIds", docdb::Array{"ann", "zoe"}},
                            {"user1Id", "ann"},
                            {"user1Name", "Ann"},
                            {"user2Id", "zoe"},
                            {"user2Name", "Zoe"},
                            {"createdAt", t.now()}});
}

// Builds a request between two users, with the sender's id doubling as the display name. Fields
// not set here keep their defaults.
FriendRequest aRequest(const char* id, const char* from, const char* to, Timestamp at)
{
    FriendRequest r;
    r.id = QString::fromLatin1(id);
    r.fromUserId = QString::fromLatin1(from);
    r.fromDisplayName = QString::fromLatin1(from);
    r.toUserId = QString::fromLatin1(to);
    r.createdAt = at;
    return r;
}

// Ann is the receiver here and the sender in the next one. The direction alone decides which list
// the request belongs to, pending or outgoing, and so which signal must fire.
void aReceivedRequest(StoreInterfacesTest& t)
{
    t.put("mk_friend_requests/r1", aRequest("r1", "carl", "ann", t.now()).toFirestoreData());
}

void aSentRequest(StoreInterfacesTest& t)
{
    t.put("mk_friend_requests/r2", aRequest("r2", "ann", "carl", t.now()).toFirestoreData());
}

// The lists are dropped and read again: whether they are whole turns twice.
void aRelisten(StoreInterfacesTest& t)
{
    // Stopping has to come first, so that the start really reads the lists again. No document is
    // written: the signal comes from the lists losing and regaining their wholeness.
    t.ann->store->stopListening();
    t.ann->store->startListening();
}

// Sets the error on the store directly, as do the next two, so the row tests how the interface
// passes the change on and not how such an error arises.
void aRefusal(StoreInterfacesTest& t)
{
    t.ann->store->setPermissionError(QStringLiteral("Refused"));
}

void aFailedSave(StoreInterfacesTest& t)
{
    t.ann->store->setStorageError(QStringLiteral("Not saved"));
}

void anUnreadableFile(StoreInterfacesTest& t)
{
    t.ann->store->setUnreadableError(QStringLiteral("Not read"));
}

// Unlike the errors above, this one is kept by the ShareService and not by the store, which is why
// the sharing door needs both.
void aSharingFailure(StoreInterfacesTest& t)
{
    t.share->setShareError(QStringLiteral("Not shared"));
}

MK_PRINT_ROW_AS(SignalCase, name)

class DoorSignals : public StoreInterfacesTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(DoorSignals, FireWhenTheStorePublishes)
{
    const SignalCase& c = GetParam();
    // Lets the news from the first listening pass before the spy exists; otherwise a signal from
    // the start could be taken for the answer to the change.
    settle();
    // The interface is made before the change, since it has to be connected when the store
    // publishes. It outlives the spy, which is declared after it and so destroyed first.
    const std::unique_ptr<QObject> door = c.door(*this);
    QSignalSpy spy(door.get(), c.signal);
    // The signal is named by a string, which the compiler does not check. A misspelt or missing
    // signal shows up here and not as a puzzling count of zero below.
    ASSERT_TRUE(spy.isValid()) << c.signal;
    c.change(*this);
    settle();
    // At least one, not exactly one: a change may publish more than once, as when the lists are
    // dropped and read again.
    EXPECT_GE(spy.count(), 1) << c.name;
}

// A row names the interface first and then the list, as in "history deleted tasks". Such names
// hold spaces, which GoogleTest does not allow in a test name, so paramName makes one from the
// row's index and name. A signal added to an interface needs a row here, as nothing collects them
// by itself.
INSTANTIATE_TEST_SUITE_P(
    Table, DoorSignals,
    testing::Values(
        SignalCase{"notes notes", doorOf<FirestoreNotesStore>, SIGNAL(notesChanged()), aNote},
        SignalCase{"notes projects", doorOf<FirestoreNotesStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"notes shared notes", doorOf<FirestoreNotesStore>, SIGNAL(sharedProjectNotesChanged()),
                   aSharedProjectsItems},
        SignalCase{"templates templates", doorOf<FirestoreTemplatesStore>, SIGNAL(templatesChanged()), aTemplate},
        SignalCase{"templates projects", doorOf<FirestoreTemplatesStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"history tasks", doorOf<FirestoreHistoryStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"history shared tasks", doorOf<FirestoreHistoryStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"history deleted tasks", doorOf<FirestoreHistoryStore>, SIGNAL(deletedTasksChanged()), aDeletedTask},
        SignalCase{"history projects", doorOf<FirestoreHistoryStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"history deleted projects", doorOf<FirestoreHistoryStore>, SIGNAL(deletedProjectsChanged()),
                   aDeletedProject},
        SignalCase{"history deleted templates", doorOf<FirestoreHistoryStore>, SIGNAL(deletedTemplatesChanged()),
                   aDeletedTemplate},
        SignalCase{"history refusal", doorOf<FirestoreHistoryStore>, SIGNAL(permissionErrorChanged()), aRefusal},
        SignalCase{"calendar tasks", doorOf<FirestoreCalendarStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"calendar shared tasks", doorOf<FirestoreCalendarStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"stats tasks", doorOf<FirestoreStatsStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"stats shared tasks", doorOf<FirestoreStatsStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"stats projects", doorOf<FirestoreStatsStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"stats streak", doorOf<FirestoreStatsStore>, SIGNAL(streakDataChanged()), aStreak},
        SignalCase{"stats counters", doorOf<FirestoreStatsStore>, SIGNAL(statsDataChanged()), aCounter},
        SignalCase{"kanban tasks", doorOf<FirestoreKanbanStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"kanban shared tasks", doorOf<FirestoreKanbanStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"kanban projects", doorOf<FirestoreKanbanStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"projects projects", doorOf<FirestoreProjectsStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"projects groups", doorOf<FirestoreProjectsStore>, SIGNAL(projectGroupsChanged()), aProjectGroup},
        SignalCase{"projects tasks", doorOf<FirestoreProjectsStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"projects shared tasks", doorOf<FirestoreProjectsStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"projects tasks whole", doorOf<FirestoreProjectsStore>, SIGNAL(tasksWholeChanged()), aRelisten},
        SignalCase{"projects notes", doorOf<FirestoreProjectsStore>, SIGNAL(notesChanged()), aNote},
        SignalCase{"projects shared notes", doorOf<FirestoreProjectsStore>, SIGNAL(sharedProjectNotesChanged()),
                   aSharedProjectsItems},
        SignalCase{"projects friends", doorOf<FirestoreProjectsStore>, SIGNAL(friendsChanged()), aFriend},
        SignalCase{"projects received", doorOf<FirestoreProjectsStore>, SIGNAL(pendingFriendRequestsChanged()),
                   aReceivedRequest},
        SignalCase{"templates tab templates", doorOf<FirestoreTemplatesTabStore>, SIGNAL(templatesChanged()),
                   aTemplate},
        SignalCase{"templates tab groups", doorOf<FirestoreTemplatesTabStore>, SIGNAL(templateGroupsChanged()),
                   aTemplateGroup},
        SignalCase{"all tasks tasks", doorOf<FirestoreAllTasksStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"all tasks shared tasks", doorOf<FirestoreAllTasksStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"all tasks projects", doorOf<FirestoreAllTasksStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"all tasks whole", doorOf<FirestoreAllTasksStore>, SIGNAL(tasksWholeChanged()), aRelisten},
        SignalCase{"task editor projects", doorOf<FirestoreTaskEditorStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"friends friends", doorOf<FirestoreFriendsStore>, SIGNAL(friendsChanged()), aFriend},
        SignalCase{"friends received", doorOf<FirestoreFriendsStore>, SIGNAL(pendingFriendRequestsChanged()),
                   aReceivedRequest},
        SignalCase{"friends sent", doorOf<FirestoreFriendsStore>, SIGNAL(outgoingFriendRequestsChanged()),
                   aSentRequest},
        SignalCase{"sharing error", sharingDoor, SIGNAL(shareErrorChanged()), aSharingFailure},
        SignalCase{"alerts refusal", doorOf<FirestoreAlertsStore>, SIGNAL(permissionErrorChanged()), aRefusal},
        SignalCase{"alerts failed save", doorOf<FirestoreAlertsStore>, SIGNAL(storageErrorChanged()), aFailedSave},
        SignalCase{"alerts unreadable", doorOf<FirestoreAlertsStore>, SIGNAL(unreadableErrorChanged()),
                   anUnreadableFile},
        SignalCase{"task row projects", doorOf<FirestoreTaskRowStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"today projects", doorOf<FirestoreTodayStore>, SIGNAL(projectsChanged()), aProject},
        SignalCase{"today whole", doorOf<FirestoreTodayStore>, SIGNAL(tasksWholeChanged()), aRelisten},
        SignalCase{"today undo entries", doorOf<FirestoreTodayStore>, SIGNAL(undoActionsChanged()), anUndoEntry},
        SignalCase{"today streak", doorOf<FirestoreTodayStore>, SIGNAL(streakDataChanged()), aStreak},
        SignalCase{"search tasks", doorOf<FirestoreSearchStore>, SIGNAL(tasksChanged()), aTask},
        SignalCase{"search shared tasks", doorOf<FirestoreSearchStore>, SIGNAL(sharedProjectTasksChanged()),
                   aSharedProjectsItems},
        SignalCase{"search notes", doorOf<FirestoreSearchStore>, SIGNAL(notesChanged()), aNote},
        SignalCase{"search shared notes", doorOf<FirestoreSearchStore>, SIGNAL(sharedProjectNotesChanged()),
                   aSharedProjectsItems},
        SignalCase{"search whole", doorOf<FirestoreSearchStore>, SIGNAL(tasksWholeChanged()), aRelisten}),
    [](const testing::TestParamInfo<SignalCase>& row) { return paramName(row.index, row.param.name); });

} // namespace
