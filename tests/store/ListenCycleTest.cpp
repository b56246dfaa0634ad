/*
 * Drives the store's listeners through start, delivery, stop and restart, and checks what the
 * store publishes at each point. Documents are put straight into the cloud, settle() lets the
 * pending work finish, and the session's store is then read. A session from listening() has
 * already loaded, while one from open() waits for startListening(). Starting is asynchronous, so
 * several tests call start or stop again before settling to see which call wins.
 */
#include "Records.h"
#include "StoreTest.h"
#include "models/FriendRequest.h"
#include "models/ProjectGroup.h"
#include "models/TemplateGroup.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

class ListenCycleTest : public StoreTest {
protected:
    // The task's id is the last part of the path, so putting a task with the same id again writes
    // to the same document.
    void putTask(const QString& uid, MKTask t) { put("mk_users/" + uid + "/tasks/" + t.id, t.toFirestoreData()); }

    // The sender's id doubles as display name, while the recipient gets an id and no name. A sent
    // request therefore still has to be completed by reading the recipient's data, which the test
    // of the stopped session relies on.
    FriendRequest request(const QString& id, const QString& from, const QString& to)
    {
        FriendRequest r;
        r.id = id;
        r.fromUserId = from;
        r.fromDisplayName = from;
        r.fromEmail = from + "@example.org";
        r.toUserId = to;
        r.createdAt = now();
        return r;
    }
};

} // namespace

TEST_F(ListenCycleTest, EveryUserTreeListenerPublishesItsListInOrder)
{
    // Listening starts before ann has any documents, so the records below reach listeners that are
    // already attached.
    Session& ann = listening("ann");
    EXPECT_TRUE(ann.store->hasLoadedInitialData()) << "an empty tasks snapshot still counts as loaded";
    EXPECT_FALSE(ann.store->streakData()) << "no streak document, no value";

    // The records share one timestamp, so the expected orders come from sort order, name or
    // document order and not from age.
    const Timestamp at = now();
    MKTask gone = makeTask("t2", "gone", at);
    gone.isDeleted = true;
    putTask("ann", makeTask("t1", "kept", at));
    putTask("ann", gone);
    put("mk_users/ann/projects/p1", makeProject("p1", "One", 2, at).toFirestoreData());
    put("mk_users/ann/projects/p2", makeProject("p2", "Two", 1, at).toFirestoreData());
    put("mk_users/ann/projects/p3", makeProject("p3", "Three", 1, at).toFirestoreData());
    Project deletedProject = makeProject("p0", "Old", 0, at);
    deletedProject.isDeleted = true;
    put("mk_users/ann/projects/p0", deletedProject.toFirestoreData());
    put("mk_users/ann/projectGroups/g1",
        docdb::Map{{"id", "g1"}, {"name", "Later"}, {"sortOrder", 5}, {"createdAt", at}, {"updatedAt", at}});
    put("mk_users/ann/projectGroups/g2",
        docdb::Map{{"id", "g2"}, {"name", "First"}, {"sortOrder", -1}, {"createdAt", at}, {"updatedAt", at}});
    put("mk_users/ann/templateGroups/tg",
        docdb::Map{{"id", "tg"}, {"name", "Tg"}, {"sortOrder", 0}, {"createdAt", at}, {"updatedAt", at}});
    put("mk_users/ann/notes/n1", makeNote("n1", "second", 3, at).toFirestoreData());
    put("mk_users/ann/notes/n2", makeNote("n2", "first", 1, at).toFirestoreData());
    put("mk_users/ann/templates/a", makeTemplate("a", "beta", 1, at).toFirestoreData());
    put("mk_users/ann/templates/b", makeTemplate("b", "Alpha", 1, at).toFirestoreData());
    // The keys here differ from the local ones: darkMode arrives as appearanceMode "dark" and
    // theme as appTheme. The string "9" is the wrong type for upcomingDays on purpose.
    put("mk_users/ann/profile/settings",
        docdb::Map{{"darkMode", true}, {"upcomingDays", "9"}, {"smartInputEnabled", false}, {"theme", "ocean"}});
    put("mk_users/ann/profile/streaks", docdb::Map{{"currentStreak", 4}});
    put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCreated", 12}});
    // A local value for the mistyped key to leave alone. The other settings checked below come
    // from the same document, which shows that it was read.
    ann.settings->set("upcomingDays", 3);
    settle();

    const FirestoreService& store = *ann.store;
    EXPECT_EQ(idsOf(store.tasks()), QStringList({"t1"}));
    EXPECT_EQ(idsOf(store.deletedTasks()), QStringList({"t2"}));
    EXPECT_EQ(idsOf(store.projects()), QStringList({"p2", "p3", "p1"})) << "equal orders keep the snapshot's order";
    EXPECT_EQ(idsOf(store.deletedProjects()), QStringList({"p0"}));
    EXPECT_EQ(idsOf(store.projectGroups()), QStringList({"g2", "g1"}));
    // The default group comes first even though g2 has the sort order -1.
    EXPECT_EQ(idsOf(store.resolvedProjectGroups()), QStringList({ProjectGroup::defaultId, "g2", "g1"}));
    EXPECT_EQ(idsOf(store.parts().templates.resolvedTemplateGroups()), QStringList({TemplateGroup::defaultId, "tg"}));
    EXPECT_EQ(idsOf(store.notes()), QStringList({"n2", "n1"}));
    // The ids alone would put a before b, so this order has to come from the names.
    EXPECT_EQ(idsOf(store.templates()), QStringList({"b", "a"})) << "Alpha before beta";
    ASSERT_TRUE(store.streakData());
    EXPECT_EQ(store.streakData()->currentStreak, 4);
    ASSERT_TRUE(store.statsData());
    EXPECT_EQ(store.statsData()->totalTasksCreated, 12);
    EXPECT_EQ(ann.settings->stringValue("appearanceMode"), "dark");
    EXPECT_EQ(ann.settings->stringValue("appTheme"), "ocean");
    EXPECT_EQ(ann.settings->boolValue("smartInputEnabled", true), false);
    EXPECT_EQ(ann.settings->intValue("upcomingDays"), 3) << "a mistyped value leaves the setting alone";

    // A soft delete moves the task without any other write.
    MKTask deleted = makeTask("t1", "kept", at);
    // Same id and same timestamp as the kept task, so the flag is the one difference that can move
    // it between the lists.
    deleted.isDeleted = true;
    putTask("ann", deleted);
    settle();
    EXPECT_TRUE(store.tasks().isEmpty());
    EXPECT_EQ(idsOf(store.deletedTasks()), QStringList({"t1", "t2"}));
}

TEST_F(ListenCycleTest, StopEmptiesTheStoreAndLaterWritesStayOut)
{
    putTask("ann", makeTask("t1", "a", now()));
    Session& ann = listening("ann");
    ASSERT_EQ(ann.store->tasks().size(), 1);

    // No settle() follows: the store has to be empty and unloaded as soon as the call returns.
    ann.store->stopListening();
    EXPECT_TRUE(ann.store->tasks().isEmpty());
    EXPECT_FALSE(ann.store->hasLoadedInitialData());
    putTask("ann", makeTask("t2", "b", now()));
    settle();
    EXPECT_TRUE(ann.store->tasks().isEmpty());

    // The restart reads the tree anew, so t2, written while the store was stopped, appears now
    // together with t1.
    ann.store->startListening();
    settle();
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"t1", "t2"}));
}

TEST_F(ListenCycleTest, OnlyTheLatestStartAttaches)
{
    putTask("ann", makeTask("t1", "a", now()));
    Session& ann = open("ann");
    int loadedTurns = 0;
    // Counts just the turns to loaded; a signal for the flag going back to false is ignored.
    QObject::connect(ann.store.get(), &FirestoreService::hasLoadedInitialDataChanged, [&] {
        if (ann.store->hasLoadedInitialData())
            ++loadedTurns;
    });
    // The second start comes while the first is still resolving, as nothing settles in between.
    // One load must result, not two.
    ann.store->startListening();
    ann.store->startListening();
    settle();
    EXPECT_EQ(loadedTurns, 1);
    EXPECT_EQ(ann.store->tasks().size(), 1);

    // A stop while a start is resolving keeps everything off.
    Session& bob = open("bob");
    putTask("bob", makeTask("b1", "b", now()));
    bob.store->startListening();
    bob.store->stopListening();
    settle();
    EXPECT_FALSE(bob.store->hasLoadedInitialData());
    EXPECT_TRUE(bob.store->tasks().isEmpty());
}

// The launch and the sign-in's signal both start the store: a start while it
// listens to the tree the user resolves to keeps its listeners (nothing is
// emptied and read again), and they go on delivering; after a stop, or for
// another tree, a start attaches afresh.
TEST_F(ListenCycleTest, AStartWhileListeningToTheSameTreeKeepsItsListeners)
{
    putTask("ann", makeTask("t1", "a", now()));
    Session& ann = listening("ann");
    ASSERT_EQ(idsOf(ann.store->tasks()), QStringList({"t1"}));
    // The counters are connected after the first load, so they start at zero and record only what
    // the repeated starts and the later stop cause.
    int loadedChanges = 0;
    int emptied = 0;
    QObject::connect(ann.store.get(), &FirestoreService::hasLoadedInitialDataChanged, [&] { ++loadedChanges; });
    QObject::connect(ann.store.get(), &FirestoreService::tasksChanged, [&] {
        if (ann.store->tasks().isEmpty())
            ++emptied;
    });
    for (int starts : {1, 2, 3}) {
        SCOPED_TRACE(starts);
        for (int i = 0; i < starts; ++i)
            ann.store->startListening();
        settle();
        EXPECT_EQ(loadedChanges, 0);
        EXPECT_EQ(emptied, 0);
        // Adds one new task per pass: one start writes t2 and expects two tasks, three starts
        // write t4 and expect four.
        putTask("ann", makeTask(QStringLiteral("t%1").arg(starts + 1), "later", now()));
        settle();
        EXPECT_EQ(ann.store->tasks().size(), starts + 1) << "the kept listeners stopped delivering";
    }

    ann.store->stopListening();
    settle();
    ann.store->startListening();
    settle();
    // One change comes from the stop, which clears the flag, and one from the load after the new
    // start.
    EXPECT_EQ(loadedChanges, 2);
    EXPECT_EQ(ann.store->tasks().size(), 4);
}

TEST_F(ListenCycleTest, LegacyTreeHoldsTheDataWhileFriendQueriesCoverBothIds)
{
    // The session's legacy_uid names old-ann, so tasks are read from that tree. The task under
    // ann's own id is there to show that this tree is not mixed in.
    putTask("old-ann", makeTask("legacy-task", "from the old tree", now()));
    putTask("ann", makeTask("new-task", "never shown", now()));
    FriendRequest toLegacy = request("r1", "carl", "old-ann");
    FriendRequest toNew = request("r2", "dora", "ann");
    put("mk_friend_requests/r1", toLegacy.toFirestoreData());
    put("mk_friend_requests/r2", toNew.toFirestoreData());

    Session& ann = listening("ann", {{"legacy_uid", "old-ann"}});
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"legacy-task"}));
    // One request is addressed to the old id and one to the new, so a query on a single id would
    // find one of the two.
    EXPECT_EQ(idsOf(ann.store->pendingFriendRequests()).size(), 2);
    EXPECT_EQ(ann.store->paths().tasksCollection()->path().toString(), "mk_users/old-ann/tasks");
}

TEST_F(ListenCycleTest, NoUserMeansNothingIsAttached)
{
    Session& s = open("zed");
    // Signing out before the start leaves no id to build a path from, so tasksCollection() stays
    // empty as well.
    s.client->auth->signOut();
    s.store->startListening();
    settle();
    EXPECT_TRUE(logged("attachListeners skipped: no userId"));
    EXPECT_FALSE(s.store->hasLoadedInitialData());
    EXPECT_FALSE(s.store->paths().tasksCollection());
}

TEST_F(ListenCycleTest, ResultsOfAStoppedSessionAreDropped)
{
    // A sent request that needs its recipient's name: completing it awaits
    // reads, which finish after the stop below.
    FriendRequest sent = request("r1", "ann", "bob");
    put("mk_friend_requests/r1", sent.toFirestoreData());
    put("mk_friend_requests/r2", request("r2", "carl", "ann").toFirestoreData());
    put("mk_users/bob/profile/settings", docdb::Map{{"displayName", "Bob"}});

    Session& ann = open("ann");
    // Stops from inside the store's own signal, as soon as carl's request arrives and while the
    // request to bob may still be waiting for its name. The check for a non-empty list keeps a
    // signal about the emptied list from calling stop again.
    QObject::connect(ann.store.get(), &FirestoreService::pendingFriendRequestsChanged, [&] {
        if (!ann.store->pendingFriendRequests().isEmpty())
            ann.store->stopListening();
    });
    ann.store->startListening();
    settle();
    EXPECT_TRUE(ann.store->pendingFriendRequests().isEmpty());
    EXPECT_TRUE(ann.store->outgoingFriendRequests().isEmpty()) << "a completion of the stopped session came back";
}
