/*
 * Runs a member's store against a project tree owned by someone else and checks what the member
 * sees as the tree, the member's rights and the references to it change. Documents are mostly
 * seeded through the admin handle; what the signed-in clients read and write goes through the
 * access rules. A change made while a store listens is followed by settle, because the published
 * lists move only when the event loop has delivered the snapshots.
 */
#include "Records.h"
#include "StoreTest.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

// Olga owns the shared project "sp"; Ann is a member of it.
class SharedTreesTest : public StoreTest {
protected:
    // Calling it again rewrites both the project's information and Ann's reference, which is how
    // the tests change her rights in the middle of a run.
    void shareProject(SharingPermissions annPermissions) { shareProjectWith("sp", "olga", "ann", annPermissions); }

    // View and add are granted, edit and the last right are not.
    const SharingPermissions canAddOnly{true, true, false, false};
};

} // namespace

TEST_F(SharedTreesTest, SharedProjectTreeLoadsLiveWithTheMembersRights)
{
    shareProject(canAddOnly);
    // t1 names no project and t2 is marked deleted: the first must come out with "sp" filled in,
    // the second must not come out at all.
    MKTask openTask = makeTask("t1", "open", now());
    MKTask deleted = makeTask("t2", "deleted", now());
    deleted.isDeleted = true;
    put("mk_shared_projects/sp/tasks/t1", openTask.toFirestoreData());
    put("mk_shared_projects/sp/tasks/t2", deleted.toFirestoreData());
    put("mk_shared_projects/sp/notes/n1", makeNote("n1", "note", 0, now()).toFirestoreData());
    // The expected order a, b follows the names, Apple before banana, although banana has the
    // lower sort order, 0 against 5.
    put("mk_shared_projects/sp/templates/b", makeTemplate("b", "banana", 0, now()).toFirestoreData());
    put("mk_shared_projects/sp/templates/a", makeTemplate("a", "Apple", 5, now()).toFirestoreData());

    Session& ann = listening("ann");
    const auto tasks = ann.store->sharedProjectTasks().value("sp");
    ASSERT_EQ(idsOf(tasks), QStringList({"t1"}));
    EXPECT_EQ(tasks[0].projectId, QString("sp")) << "a shared task without project gets the project's id";
    EXPECT_EQ(idsOf(ann.store->sharedProjectNotes().value("sp")), QStringList({"n1"}));
    EXPECT_EQ(idsOf(ann.store->parts().templates.sharedProjectTemplates().value("sp")), QStringList({"a", "b"}));
    const Project sp = projectOf(ann, "sp");
    EXPECT_EQ(sp.myPermissions, canAddOnly);
    EXPECT_EQ(sp.amOwner, false);
    EXPECT_EQ(sp.memberLimit, 10);
    EXPECT_EQ(sp.memberIds, QStringList({"olga", "ann"}));

    // The owner adds a task through the rules; it shows up live.
    Session& olga = open("olga");
    // Written with Olga's own client instead of put, so the rules decide about it. The returned
    // status holds an error only when the write was refused.
    const auto status = QCoro::waitFor(olga.client->database->document("mk_shared_projects/sp/tasks/t3")
                                           .set(makeTask("t3", "from olga", now()).toFirestoreData()));
    ASSERT_FALSE(status) << status->toString().toStdString();
    settle();
    EXPECT_EQ(idsOf(ann.store->sharedProjectTasks().value("sp")), QStringList({"t1", "t3"}));
    EXPECT_EQ(idsOf(ann.store->allTasksIncludingShared()), QStringList({"t1", "t3"}));
}

TEST_F(SharedTreesTest, NewProjectsSnapshotKeepsTheRightsTheInformationListenerWrote)
{
    shareProject(canAddOnly);
    Session& ann = listening("ann");
    ASSERT_EQ(projectOf(ann, "sp").myPermissions, canAddOnly);

    // Any change of the user's reference document brings a new snapshot
    // that carries no rights of its own.
    Project renamed = makeProject("sp", "Renamed", 0, now());
    // Without this flag the snapshot would mean that sharing has ended, and the lists would be
    // dropped instead of kept.
    renamed.isShared = true;
    put("mk_users/ann/projects/sp", renamed.toFirestoreData());
    settle();
    // The name comes from the new snapshot, while rights and member ids must be carried over from
    // the project published before it.
    const Project sp = projectOf(ann, "sp");
    EXPECT_EQ(sp.name, "Renamed");
    EXPECT_EQ(sp.myPermissions, canAddOnly);
    EXPECT_EQ(sp.memberIds, QStringList({"olga", "ann"}));
    EXPECT_EQ(ann.store->resolvedSharedPermissions(sp), canAddOnly);
}

TEST_F(SharedTreesTest, LosingViewOrSharingDropsTheProjectsLists)
{
    shareProject(canAddOnly);
    put("mk_shared_projects/sp/tasks/t1", makeTask("t1", "open", now()).toFirestoreData());
    Session& ann = listening("ann");
    ASSERT_TRUE(ann.store->sharedProjectTasks().contains("sp"));

    shareProject(SharingPermissions{false, false, false, false});
    settle();
    EXPECT_FALSE(ann.store->sharedProjectTasks().contains("sp")) << "view denied";
    // Denied rights are still published as four false values, so the project stays visible with
    // its rights known and only its lists go.
    EXPECT_EQ(projectOf(ann, "sp").myPermissions, (SharingPermissions{false, false, false, false}));

    // View is given back first, so the empty lists at the end come from the reference no longer
    // being shared and not from the earlier denial.
    shareProject(canAddOnly);
    settle();
    Project unshared = makeProject("sp", "Mine now", 0, now());
    put("mk_users/ann/projects/sp", unshared.toFirestoreData());
    settle();
    EXPECT_TRUE(ann.store->sharedProjectTasks().isEmpty());
    EXPECT_TRUE(ann.store->sharedProjectNotes().isEmpty());
    EXPECT_TRUE(ann.store->parts().templates.sharedProjectTemplates().isEmpty());
}

TEST_F(SharedTreesTest, RefusedSharedTreeChangesNothing)
{
    shareProject(canAddOnly);
    put("mk_shared_projects/sp/tasks/t1", makeTask("t1", "open", now()).toFirestoreData());
    Session& ann = listening("ann");
    // Once the information no longer lists the member, the rules refuse the
    // whole tree to it; the refusals are logged and leave the store as it was.
    put("mk_shared_projects/sp/meta/info",
        docdb::Map{{"ownerId", "olga"},
                   {"memberIds", docdb::Array{"olga"}},
                   {"members", docdb::Array{member("olga", SharingPermissions::all(), true)}}});
    settle();
    // The stored information now names Olga alone, yet both member ids and t1 stay: these are the
    // last values delivered before the refusal.
    const Project sp = projectOf(ann, "sp");
    EXPECT_EQ(sp.myPermissions, canAddOnly);
    EXPECT_EQ(sp.memberIds, QStringList({"olga", "ann"}));
    EXPECT_EQ(idsOf(ann.store->sharedProjectTasks().value("sp")), QStringList({"t1"}));
}

TEST_F(SharedTreesTest, DirectlySharedTemplatesFollowTheReferences)
{
    TaskTemplate shared = makeTemplate("tp", "Packing", 0, now());
    // The record is the template's own data with the sharing fields added beside it. It is stored
    // under st1 while the template keeps the id tp, so the two ids can be told apart below.
    docdb::Map info = shared.toFirestoreData();
    info["ownerId"] = "olga";
    info["ownerName"] = "Olga";
    info["memberIds"] = docdb::Array{"olga", "ann"};
    info["members"] = docdb::Array{member("ann", SharingPermissions{true, false, true, false})};
    put("mk_shared_templates/st1/meta/info", info);
    put("mk_users/ann/shared_templates/st1", docdb::Map{{"addedAt", now()}});
    // Olga's own copy names the record.
    TaskTemplate own = shared;
    own.sharedTemplateId = "st1";
    put("mk_users/olga/templates/tp", own.toFirestoreData());

    Session& ann = listening("ann");
    ASSERT_EQ(idsOf(ann.store->incomingSharedTemplates()), QStringList({"tp"}));
    const TaskTemplate incoming = ann.store->incomingSharedTemplates()[0];
    // The stored data carries no shared id; the store takes it from the record that Ann's
    // reference names.
    EXPECT_EQ(incoming.sharedTemplateId, QString("st1"));
    EXPECT_EQ(ann.store->templateOwnerName(incoming), QString("Olga"));
    EXPECT_TRUE(ann.store->canManageTemplate(incoming)) << "a member with edit permission";
    EXPECT_FALSE(ann.store->isTemplateOwner(incoming));

    Session& olga = listening("olga");
    // Olga has no entry under shared_templates, so the details are found through the id in her own
    // copy.
    EXPECT_TRUE(olga.store->parts().templates.sharedTemplateDetails().contains("st1"));
    EXPECT_TRUE(olga.store->incomingSharedTemplates().isEmpty()) << "the owner's own template is not incoming";
    EXPECT_TRUE(olga.store->isTemplateOwner(olga.store->templates()[0]));

    // Only Ann's reference goes; the record itself still exists and still lists her, so the
    // reference alone decides what is incoming.
    remove("mk_users/ann/shared_templates/st1");
    settle();
    EXPECT_TRUE(ann.store->incomingSharedTemplates().isEmpty());
    EXPECT_TRUE(ann.store->parts().templates.sharedTemplateDetails().isEmpty());
}
