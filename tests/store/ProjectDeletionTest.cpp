/*
 * Runs project deletion end to end against the test cloud. Documents are put under a user's path
 * or a shared project's path, a session listens so that its store holds them, the deletion runs,
 * and the stored documents are then compared with what the store still publishes. Personal
 * projects, the owner's teardown of a shared tree, refusals, refused batches and the 7-day purge
 * are covered. Calls that return no result need settle() before their effect can be checked.
 */
#include "WriteTest.h"
#include "cloud/docdb/WriteBatch.h"
#include "testkit/cloud/docdb/FaultInjector.h"

using namespace mk;
using namespace mk::test;

namespace {

class ProjectDeletionTest : public WriteTest {
protected:
    // Waits for the deletion's own result and then settles, so that the deliveries it causes have
    // reached the store before the caller compares lists. An empty optional means the project was
    // deleted, which is why success reads as EXPECT_FALSE.
    std::optional<StoreError> deleteNow(Session& s, const Project& p)
    {
        auto error = QCoro::waitFor(s.store->deleteProject(p));
        settle();
        return error;
    }
};

} // namespace

TEST_F(ProjectDeletionTest, AddFillsTheOwnerAndUpdateStampsTheTime)
{
    Session& ann = listening("ann");
    Project p = makeProject("p1", "Garden", 0, now());
    ann.store->addProject(p);
    // This project already names olga when ann adds it. The signed-in user is filled in as owner
    // only where none is given, so olga must still be there after the write.
    Project foreign = makeProject("p2", "Kept", 1, now());
    foreign.ownerId = QString("olga");
    ann.store->addProject(foreign);
    settle();
    EXPECT_EQ(*stored("mk_users/ann/projects/p1")->value("ownerId")->asString(), QString("ann"));
    EXPECT_EQ(*stored("mk_users/ann/projects/p2")->value("ownerId")->asString(), QString("olga"));
    EXPECT_TRUE(ann.store->projects().size() == 2);

    // The clock has to move before the update: otherwise the time of the update equals the time
    // the project was made with, and the last check would pass even if updateProject left
    // updatedAt alone.
    cloud->clock().advanceSeconds(90);
    Project renamed = projectOf(ann, "p1");
    renamed.name = "Yard";
    ann.store->updateProject(renamed);
    settle();
    EXPECT_EQ(*stored("mk_users/ann/projects/p1")->value("updatedAt")->asTimestamp(), now());
}

// The deletion has to find everything whose projectId is p1: two open tasks, one soft-deleted task
// and a note. Project p2 and its task are the control that must survive.
TEST_F(ProjectDeletionTest, DeletingAPersonalProjectTakesItsTasksNotesAndReminders)
{
    Project p = makeProject("p1", "Garden", 0, now());
    put("mk_users/ann/projects/p1", p.toFirestoreData());
    put("mk_users/ann/projects/p2", makeProject("p2", "Other", 1, now()).toFirestoreData());
    for (const char* id : {"a", "b"}) {
        MKTask t = makeTask(id, id, now());
        t.projectId = QString("p1");
        putTask(QString("mk_users/ann/tasks/") + id, t);
    }
    // A soft-deleted task is not in the list tasks() publishes, so a deletion that walked only
    // that list would leave this document behind.
    MKTask gone = makeTask("gone", "Trashed", now());
    gone.projectId = QString("p1");
    gone.isDeleted = true;
    putTask("mk_users/ann/tasks/gone", gone);
    MKTask other = makeTask("o", "Other", now());
    other.projectId = QString("p2");
    putTask("mk_users/ann/tasks/o", other);
    MKNote note = makeNote("n1", "Seeds", 0, now());
    note.projectId = QString("p1");
    put("mk_users/ann/notes/n1", note.toFirestoreData());
    Session& ann = listening("ann");

    EXPECT_FALSE(deleteNow(ann, projectOf(ann, "p1")));
    EXPECT_FALSE(stored("mk_users/ann/projects/p1"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/a"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/gone")) << "soft-deleted tasks go too";
    EXPECT_FALSE(stored("mk_users/ann/notes/n1"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/o"));
    EXPECT_EQ(idsOf(ann.store->projects()), QStringList({"p2"}));
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"o"}));
    // Each recorded call carries a list of ids. Joining them lets the check hold whether the
    // reminders are withdrawn in one call or in one call per task; the order, a before b, still
    // counts.
    QStringList withdrawn;
    for (const QStringList& call : ann.center->removeCalls())
        withdrawn += call;
    EXPECT_EQ(withdrawn, QStringList({"a", "b"})) << "only tasks of the published list";
}

// A refusal reaches the caller in two ways. deleteProject returns it with a code, 3 for a shared
// project that the user does not own and 1 when nobody is signed in, while after
// permanentlyDeleteProject the sentence is read from permissionError().
TEST_F(ProjectDeletionTest, RefusalsCarryTheirCodeAndSentence)
{
    // Ann gets every right and is still refused: deleting the project depends on owning it, not on
    // the member's permissions.
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    Session& ann = listening("ann");
    const auto member = deleteNow(ann, projectOf(ann, "sp"));
    // An ASSERT, because the lines below dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(member);
    EXPECT_EQ(member->domain, QString("FirestoreService.DeleteProject"));
    EXPECT_EQ(member->code, 3);
    EXPECT_EQ(member->description, QString("Shared members should leave the project instead of deleting it."));
    // The tracker is reached through shared(), so exactly 1 holds only if it starts the test at
    // zero and the refusal is counted once.
    EXPECT_EQ(SyncFailureTracker::shared().consecutiveFailures(), 1);
    // The refusal has to come before the teardown starts, so the shared record is untouched.
    EXPECT_TRUE(stored("mk_shared_projects/sp/meta/info"));

    // Marked as shared but naming no owner: an unknown owner is treated like somebody else, so the
    // answer is again code 3.
    Project ownerless = makeProject("x", "X", 0, now());
    ownerless.isShared = true;
    EXPECT_EQ(deleteNow(ann, ownerless)->code, 3);

    ann.store->permanentlyDeleteProject(projectOf(ann, "sp"));
    settle();
    EXPECT_EQ(ann.store->permissionError(), QString("Shared members should leave the project instead of deleting it."));
    EXPECT_TRUE(logged(" failed")) << "the event name itself is long enough to be masked";

    // The identity gets a null first argument and so knows no user, while the service below is
    // given its database, settings, clock, log and notifications. That leaves the missing user as
    // the reason for the refusal. The identity is declared before the service because the service
    // is handed a pointer to it and must be destroyed first.
    DataIdentity identity(nullptr, log.get());
    FirestoreService::Services services;
    services.db = &cloud->admin();
    services.identity = &identity;
    services.settings = ann.settings.get();
    services.clock = &cloud->clock();
    services.log = log.get();
    services.notifications = ann.notifications.get();
    FirestoreService signedOut(services);
    const auto none = QCoro::waitFor(signedOut.deleteProject(makeProject("p", "P", 0, now())));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, 1);
    EXPECT_EQ(none->description, QString("You must be signed in to delete a project."));
}

// No single source names all the members, so the teardown has to merge them: ann and bob are in
// the record, carl has only a member document, and dave is named only by the project handed to
// deleteProject.
TEST_F(ProjectDeletionTest, TheOwnerTearsDownTheSharedTreeAndEveryMembersReference)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}, {"bob", SharingPermissions::all()}});
    // Member ids arrive from the record, the project and the member documents.
    put("mk_shared_projects/sp/meta/info",
        docdb::Map{{"ownerId", "olga"},
                   {"memberIds", docdb::Array{"olga", "ann", "bob", "../escape"}},
                   {"members", docdb::Array{member("olga", SharingPermissions::all(), true)}}});
    put("mk_shared_projects/sp/members/olga", docdb::Map{{"userId", "olga"}});
    // A userId made of blanks names nobody. Bob's reference still goes because the record lists
    // him, and this document itself must be deleted with the rest.
    put("mk_shared_projects/sp/members/bob", docdb::Map{{"userId", "  "}});
    // The blank and the line break around the id must be trimmed, or the path built from it would
    // miss mk_users/carl/projects/sp.
    put("mk_shared_projects/sp/members/carl", docdb::Map{{"userId", " carl\n"}});
    // References as the owner wrote them: shared, naming their members.
    const docdb::Map shared{{"id", "sp"}, {"isShared", true}, {"memberIds", docdb::Array{"olga", "carl", "dave"}}};
    put("mk_users/carl/projects/sp", shared);
    put("mk_users/dave/projects/sp", shared);
    // This is the document a deletion would hit if "../escape" were cut down to "escape" instead
    // of being passed over.
    put("mk_users/escape/projects/sp", docdb::Map{{"id", "sp"}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    put("mk_shared_projects/sp/notes/n1", makeNote("n1", "N", 0, now()).toFirestoreData());
    put("mk_shared_projects/sp/templates/tp", makeTemplate("tp", "T", 0, now()).toFirestoreData());
    put("mk_shared_projects/sp/activity/a1", docdb::Map{{"actorId", "ann"}});
    Session& olga = listening("olga");
    // The copy handed over differs from the stored project: its member list is replaced so that
    // dave is known from here and not from the record or the member documents.
    Project p = projectOf(olga, "sp");
    p.memberIds = QStringList{"olga", "dave"};

    const auto error = deleteNow(olga, p);
    EXPECT_FALSE(error) << (error ? error->description.toStdString() : "");
    for (const char* path : {"mk_shared_projects/sp/tasks/t1", "mk_shared_projects/sp/notes/n1",
                             "mk_shared_projects/sp/templates/tp", "mk_shared_projects/sp/activity/a1",
                             "mk_shared_projects/sp/members/bob", "mk_shared_projects/sp/members/carl",
                             "mk_shared_projects/sp/meta/info", "mk_users/ann/projects/sp", "mk_users/bob/projects/sp",
                             "mk_users/carl/projects/sp", "mk_users/dave/projects/sp", "mk_users/olga/projects/sp"})
        EXPECT_FALSE(stored(path)) << path;
    EXPECT_TRUE(stored("mk_users/escape/projects/sp")) << "an id that is not a path segment names nobody";
    EXPECT_TRUE(olga.store->projects().isEmpty());
    EXPECT_TRUE(olga.store->sharedProjectTasks().isEmpty());
}

TEST_F(ProjectDeletionTest, AnIncompleteTeardownNamesEachFailedStepOnceAndKeepsTheProject)
{
    // Without its record the database knows no owner and refuses every
    // stage; both members' references fail, and are named once.
    Project reference = makeProject("sp", "Shared", 0, now());
    // The reference names ann and bob besides the owner, so the step that deletes member
    // references fails twice, which makes the check for a single mention meaningful.
    reference.isShared = true;
    reference.ownerId = QString("olga");
    reference.memberIds = QStringList{"olga", "ann", "bob"};
    put("mk_users/olga/projects/sp", reference.toFirestoreData());
    put("mk_users/ann/projects/sp", reference.toFirestoreData());
    put("mk_users/bob/projects/sp", reference.toFirestoreData());
    putTask("mk_shared_projects/sp/tasks/t1", makeTask("t1", "Left", now()));
    Session& olga = listening("olga");

    // The project as the owner's app last knew it, members and all (a
    // missing record reads as missing, so the store no longer lists them).
    const auto error = deleteNow(olga, reference);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 5);
    // The seven failed steps stand in alphabetical order, whatever order they ran in. The failures
    // for ann and bob share the one entry "member project reference delete".
    const QString steps = "member list read, member project reference delete, shared activity delete, shared notes "
                          "delete, shared project record delete, shared tasks delete, shared templates delete";
    EXPECT_EQ(error->description, "The shared project couldn't be fully deleted (" + steps +
                                      "). Other members may still see it. Please try again.");
    EXPECT_TRUE(logged(" incomplete: " + steps));
    EXPECT_TRUE(logged(" member project reference delete failed (attempting remaining steps)"));
    // The owner's own reference stays when anything before it failed. Without it the project would
    // leave the owner's list, and there would be nothing left to try the deletion on again.
    EXPECT_TRUE(stored("mk_users/olga/projects/sp"));
    EXPECT_EQ(idsOf(olga.store->projects()), QStringList({"sp"}));
}

// A project's tasks go in batches; where the database refuses a batch, its
// documents go one by one up to the refused one, as deleting each alone does.
TEST_F(ProjectDeletionTest, AProjectsTasksGoInBatchesAndARefusalStopsWhereItStands)
{
    // The hooks stay installed for the whole test, but each failNextCommit is used up by one
    // commit. That is why the second deletion further down goes through without removing them.
    auto faults = std::make_shared<docdb::FaultInjector>();
    cloud->engine()->setFaultHooks(faults);
    Project p = makeProject("p1", "Archive", 0, now());
    put("mk_users/ann/projects/p1", p.toFirestoreData());
    constexpr int kTasks = 700;
    {
        docdb::WriteBatch fill = cloud->admin().batch();
        for (int i = 0; i < kTasks; ++i) {
            // Padding to three digits makes the ids sort as the numbers do, t099 before t100. The
            // checks rely on that order to say that t599 comes before t600.
            MKTask t = makeTask(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), "Old", now());
            t.projectId = QString("p1");
            fill.set(cloud->admin().document("mk_users/ann/tasks/" + t.id), t.toFirestoreData());
        }
        ASSERT_FALSE(QCoro::waitFor(fill.commit()));
    }
    Session& ann = listening("ann");

    // The second batch is refused, and so is t600 on its own.
    faults->failNextCommit("mk_users/ann/tasks/t600", docdb::Error::unavailable("offline"));
    // Two faults for the same path: the first refuses the batch that holds t600, the second
    // refuses t600 when the documents go singly. With one fault the single delete would succeed
    // and the deletion would run to its end.
    faults->failNextCommit("mk_users/ann/tasks/t600", docdb::Error::unavailable("offline"));
    EXPECT_TRUE(deleteNow(ann, projectOf(ann, "p1")));
    // t000 went with the first batch. t599 is gone because the refused batch was repeated document
    // by document up to t600; from there to t699 nothing was touched, and the project document,
    // which goes after its tasks, is still there.
    EXPECT_FALSE(stored("mk_users/ann/tasks/t000"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/t599"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/t600"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/t699"));
    EXPECT_TRUE(stored("mk_users/ann/projects/p1"));

    // Both faults are spent and the project is still listed, so the same call picks up what is
    // left: the 100 tasks from t600 to t699, then the project.
    EXPECT_FALSE(deleteNow(ann, projectOf(ann, "p1")));
    EXPECT_FALSE(stored("mk_users/ann/tasks/t600"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/t699"));
    EXPECT_FALSE(stored("mk_users/ann/projects/p1"));
}

// A project deleted for good from Recently Deleted (emptying it, or the
// 7-day purge) takes its tasks that are in Recently Deleted too, never the
// ones All Tasks still shows as active.
TEST_F(ProjectDeletionTest, AProjectDeletedForGoodFromRecentlyDeletedLeavesItsActiveTasks)
{
    // Both ways of deleting for good must give the same result. The two rounds share one cloud, so
    // each has its own user and tree.
    for (const bool byPurge : {false, true}) {
        SCOPED_TRACE(byPurge ? "the 7-day purge" : "Empty Recently Deleted");
        const QString uid = byPurge ? "pia" : "ann";
        const QString root = "mk_users/" + uid;
        Project p = makeProject("health", "Health", 0, now());
        p.isDeleted = true;
        p.deletedAt = now();
        put(root + "/projects/health", p.toFirestoreData());
        for (const char* id : {"run", "sleep", "stretch", "water"}) {
            MKTask t = makeTask(id, id, now());
            t.projectId = QString("health");
            putTask(root + "/tasks/" + id, t);
        }
        MKTask trashed = makeTask("gone", "Trashed", now());
        trashed.projectId = QString("health");
        trashed.isDeleted = true;
        trashed.deletedAt = now();
        putTask(root + "/tasks/gone", trashed);
        Session& user = listening(uid);
        ASSERT_EQ(idsOf(user.store->tasks()).size(), 4) << "shown as active";

        if (byPurge) {
            // A week and a day of use later: the purge counts its week back
            // from the newest stored time.
            cloud->clock().advanceSeconds(8 * 24 * 3600);
            // This task carries the new time into the stored records. Without it the newest stored
            // time would still be the moment of deletion, and the project would count as just
            // deleted, not as eight days old.
            putTask(root + "/tasks/later", makeTask("later", "later", now()));
            settle();
            user.store->cleanupOldItems();
        } else {
            // Makes sure that front() below has an element to return.
            ASSERT_EQ(user.store->deletedProjects().size(), 1);
            user.store->permanentlyDeleteProject(user.store->deletedProjects().front());
        }
        settle();
        EXPECT_FALSE(stored(root + "/projects/health"));
        EXPECT_FALSE(stored(root + "/tasks/gone")) << "counted in Recently Deleted, so it goes";
        for (const char* id : {"run", "sleep", "stretch", "water"})
            EXPECT_TRUE(stored(root + "/tasks/" + id)) << id;
        // The purge round has the four tasks of the project plus "later", which makes 5; the other
        // round has just the four.
        EXPECT_EQ(idsOf(user.store->tasks()).size(), byPurge ? 5 : 4) << "still shown as active";
    }
}
