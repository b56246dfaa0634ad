/*
 * Checks what deleting does to templates and folders, and what has to survive it. A template is
 * soft-deleted by flagging its document, which restoring undoes, and in a shared project both
 * steps depend on the member's rights. Deleting a folder removes the folder's document and
 * releases its members, but the trashed ones keep their groupId. Documents are seeded before the
 * session listens and are read back after settle.
 */
#include "WriteTest.h"
#include "models/ProjectGroup.h"
#include "models/TemplateGroup.h"
#include "store/ProjectStore.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

class TemplateDeletionTest : public WriteTest {};

} // namespace

TEST_F(TemplateDeletionTest, SoftDeleteAndRestoreOfASharedProjectsTemplateNeedTheRightToManageIt)
{
    // bob lacks nothing but the edit flag, so the refusals rest on that one.
    shareProject("sp", {{"ann", SharingPermissions::all()}, {"bob", SharingPermissions{true, true, false, true}}});
    TaskTemplate t = makeTemplate("t1", "Trip", 0, now());
    t.projectId = QString("sp");
    put("mk_shared_projects/sp/templates/t1", t.toFirestoreData());
    Session& bob = listening("bob");
    bob.store->softDeleteTemplateWithUndo(t);
    EXPECT_EQ(bob.store->permissionError(), QString("You don't have permission to delete this shared template."));
    EXPECT_TRUE(bob.store->undoActions().isEmpty());
    // The text differs from the one for deleting, so an old message left standing would fail the
    // next check.
    EXPECT_FALSE(bob.store->restoreTemplate(t));
    EXPECT_EQ(bob.store->permissionError(), QString("You don't have permission to restore this shared template."));

    Session& ann = listening("ann");
    cloud->clock().advanceSeconds(10);
    EXPECT_TRUE(ann.store->parts().templates.softDeleteTemplate(t));
    settle();
    const auto doc = stored("mk_shared_projects/sp/templates/t1");
    EXPECT_TRUE(*doc->value("isDeleted")->asBool());
    EXPECT_EQ(*doc->value("deletedAt")->asTimestamp(), now());
    // t is still the value from before the deletion. Restoring takes the two keys out of the
    // document; it does not store false.
    EXPECT_TRUE(ann.store->restoreTemplate(t));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/sp/templates/t1")->contains("deletedAt"));
    EXPECT_FALSE(stored("mk_shared_projects/sp/templates/t1")->contains("isDeleted"));
}

TEST_F(TemplateDeletionTest, DeletingATemplateFolderAppendsItsTemplatesAfterTheUngroupedOnes)
{
    for (int i = 0; i < 4; ++i)
        put(QString("mk_users/ann/templates/u%1").arg(i),
            makeTemplate(QString("u%1").arg(i), "U", i, now()).toFirestoreData());
    // Seeded out of order on purpose. The ungrouped templates hold 0 to 3, so m1, m3 and m5 must
    // follow in their folder order as 4, 5 and 6.
    for (auto [id, order] : {std::pair{"m5", 5}, std::pair{"m1", 1}, std::pair{"m3", 3}}) {
        TaskTemplate t = makeTemplate(id, id, order, now());
        t.groupId = QString("g");
        put(QString("mk_users/ann/templates/") + id, t.toFirestoreData());
    }
    // Had this trashed template with order 0 been counted, m1 would have landed on 5 instead of 4.
    TaskTemplate trashed = makeTemplate("x", "x", 0, now());
    trashed.groupId = QString("g");
    trashed.isDeleted = true;
    put("mk_users/ann/templates/x", trashed.toFirestoreData());
    TemplateGroup group;
    group.id = "g";
    group.name = "Folder";
    put("mk_users/ann/templateGroups/g", group.toFirestoreData());
    Session& ann = listening("ann");

    ann.store->parts().templates.deleteTemplateGroup(group);
    settle();
    for (auto [id, order] : {std::pair{"m1", 4}, std::pair{"m3", 5}, std::pair{"m5", 6}}) {
        const auto doc = stored(QString("mk_users/ann/templates/") + id);
        EXPECT_EQ(*doc->value("sortOrder")->asInt(), order) << id;
        EXPECT_FALSE(doc->contains("groupId")) << id;
    }
    EXPECT_EQ(*stored("mk_users/ann/templates/x")->value("groupId")->asString(), QString("g"));
    EXPECT_FALSE(stored("mk_users/ann/templateGroups/g"));
}

TEST_F(TemplateDeletionTest, DeletingAProjectFolderUngroupsOnlyActiveProjects)
{
    for (const char* id : {"a", "b"}) {
        // Both projects share order 7 and must keep it: unlike templates, projects leaving a
        // folder are not renumbered.
        Project p = makeProject(id, id, 7, now());
        p.groupId = QString("g");
        put(QString("mk_users/ann/projects/") + id, p.toFirestoreData());
    }
    Project trashed = makeProject("x", "x", 0, now());
    trashed.groupId = QString("g");
    trashed.isDeleted = true;
    put("mk_users/ann/projects/x", trashed.toFirestoreData());
    ProjectGroup group;
    group.id = "g";
    group.name = "Folder";
    put("mk_users/ann/projectGroups/g", group.toFirestoreData());
    Session& ann = listening("ann");

    ann.store->parts().projects.deleteProjectGroup(group);
    settle();
    for (const char* id : {"a", "b"}) {
        const auto doc = stored(QString("mk_users/ann/projects/") + id);
        EXPECT_FALSE(doc->contains("groupId"));
        EXPECT_EQ(*doc->value("sortOrder")->asInt(), 7);
    }
    EXPECT_EQ(*stored("mk_users/ann/projects/x")->value("groupId")->asString(), QString("g"));
    EXPECT_FALSE(stored("mk_users/ann/projectGroups/g"));
}
