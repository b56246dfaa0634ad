/*
 * Covers saving, moving, reordering, deleting and applying templates, judged mainly by the
 * documents left in the database and by the permission message. saveTemplate also serves as the
 * move: when the projectId names another place than the one where the template is held, the old
 * document goes and a new one is written. Changes made through the store are read back after
 * settle, except where the local list is meant to change at once.
 */
#include "Records.h"
#include "StoreTest.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

class TemplateWritesTest : public StoreTest {
protected:
    // Olga owns the shared project "sp"; Ann is a member with the given rights.
    void shareProject(SharingPermissions annPermissions) { shareProjectWith("sp", "olga", "ann", annPermissions); }
};

} // namespace

TEST_F(TemplateWritesTest, NewTemplateTakesTheNextOrderOfItsGroupAndNoOwner)
{
    // The highest order in group g is 7, so the new template gets 8. The ungrouped one with 40
    // must not count, or the result would be 41.
    for (auto [id, order] : {std::pair{"a", 0}, std::pair{"b", 3}, std::pair{"c", 7}}) {
        TaskTemplate t = makeTemplate(id, id, order, now());
        t.groupId = "g";
        put(QString("mk_users/ann/templates/") + id, t.toFirestoreData());
    }
    put("mk_users/ann/templates/other", makeTemplate("other", "other", 40, now()).toFirestoreData());
    Session& ann = listening("ann");

    // The order 0 handed in is replaced for a new template, and the owner fields must not reach
    // the document.
    TaskTemplate fresh = makeTemplate("new", "New", 0, now());
    fresh.groupId = "g";
    fresh.ownerId = "ann";
    fresh.ownerName = "Ann";
    // Puts the save 30 seconds after the template was made, so updatedAt must come from the save
    // itself.
    cloud->clock().advanceSeconds(30);
    ann.store->saveTemplate(fresh, std::nullopt);
    settle();
    const auto doc = stored("mk_users/ann/templates/new");
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->value("sortOrder")->asInt(), 8);
    EXPECT_FALSE(doc->contains("ownerId"));
    EXPECT_FALSE(doc->contains("ownerName"));
    EXPECT_EQ(*doc->value("updatedAt")->asTimestamp(), now());

    // No template is in this group yet, so numbering starts at 0 and the 5 handed in is ignored.
    TaskTemplate loneGroup = makeTemplate("lone", "Lone", 5, now());
    loneGroup.groupId = "empty";
    ann.store->saveTemplate(loneGroup, std::nullopt);
    settle();
    EXPECT_EQ(*stored("mk_users/ann/templates/lone")->value("sortOrder")->asInt(), 0);
}

TEST_F(TemplateWritesTest, MoveIntoAProjectWithoutTheRightIsRefusedAndLosesNothing)
{
    shareProject(SharingPermissions::viewOnly());
    put("mk_users/ann/templates/t", makeTemplate("t", "Trip", 0, now()).toFirestoreData());
    Session& ann = listening("ann");

    TaskTemplate moved = ann.store->templates().value(0);
    moved.projectId = "sp";
    ann.store->saveTemplate(moved, std::nullopt);
    settle();
    EXPECT_EQ(ann.store->permissionError(),
              QString("You don't have permission to move this template into this project."));
    // A refused move must do neither half: a removal without the write would lose the template.
    EXPECT_TRUE(stored("mk_users/ann/templates/t"));
    EXPECT_FALSE(stored("mk_shared_projects/sp/templates/t"));
}

TEST_F(TemplateWritesTest, MoveIntoAProjectWritesBothHalvesTogether)
{
    // View and add are enough to move a template in; edit is not needed.
    shareProject(SharingPermissions{true, true, false, false});
    put("mk_users/ann/templates/t", makeTemplate("t", "Trip", 0, now()).toFirestoreData());
    Session& ann = listening("ann");

    TaskTemplate moved = ann.store->templates().value(0);
    moved.projectId = "sp";
    ann.store->saveTemplate(moved, std::nullopt);
    settle();
    EXPECT_EQ(ann.store->permissionError(), std::nullopt);
    EXPECT_FALSE(stored("mk_users/ann/templates/t"));
    EXPECT_TRUE(stored("mk_shared_projects/sp/templates/t"));
    EXPECT_EQ(idsOf(ann.store->parts().templates.sharedProjectTemplates().value("sp")), QStringList({"t"}));
}

TEST_F(TemplateWritesTest, SavingSeveralPublishesTheNewOrderAtOnceAndWritesOneBatch)
{
    put("mk_users/ann/templates/a", makeTemplate("a", "A", 0, now()).toFirestoreData());
    put("mk_users/ann/templates/b", makeTemplate("b", "B", 1, now()).toFirestoreData());
    Session& ann = listening("ann");
    // The list comes sorted by sortOrder, so index 0 is a and index 1 is b. Swapping their orders
    // must show at once as b, a.
    TaskTemplate a = ann.store->templates()[0];
    TaskTemplate b = ann.store->templates()[1];
    a.sortOrder = 1;
    b.sortOrder = 0;
    ann.store->parts().templates.saveTemplates({a, b});
    EXPECT_EQ(idsOf(ann.store->templates()), QStringList({"b", "a"})) << "shown before the database answers";
    settle();
    EXPECT_EQ(*stored("mk_users/ann/templates/a")->value("sortOrder")->asInt(), 1);
    // The answer from the database must not put the old order back.
    EXPECT_EQ(idsOf(ann.store->templates()), QStringList({"b", "a"}));
}

TEST_F(TemplateWritesTest, OwnerTearsDownASharedTemplateWhereItReallyLives)
{
    put("mk_shared_projects/sp/meta/info", docdb::Map{{"ownerId", "olga"}, {"memberIds", docdb::Array{"olga"}}});
    // This template lives in the project's tree yet carries a sharedTemplateId, so its deletion
    // has to clear both places, not just a personal path.
    TaskTemplate t = makeTemplate("tp", "Packing", 0, now());
    t.projectId = "sp";
    t.sharedTemplateId = "st1";
    t.ownerId = "olga";
    put("mk_shared_projects/sp/templates/tp", t.toFirestoreData());
    docdb::Map info = t.toFirestoreData();
    // The last id contains slashes and would form a different path if put into one. It has to be
    // skipped and logged without stopping the cleanup of the remaining entries.
    info["memberIds"] = docdb::Array{"olga", "ann", "x/../../y"};
    put("mk_shared_templates/st1/meta/info", info);
    put("mk_shared_templates/st1/members/ann", member("ann", SharingPermissions::viewOnly()));
    put("mk_users/ann/shared_templates/st1", docdb::Map{{"addedAt", now()}});

    Session& olga = open("olga");
    olga.store->deleteTemplate(t);
    settle();
    EXPECT_EQ(olga.store->permissionError(), std::nullopt);
    EXPECT_FALSE(stored("mk_shared_projects/sp/templates/tp")) << "the template in the project's tree is gone";
    EXPECT_FALSE(stored("mk_users/ann/shared_templates/st1"));
    EXPECT_FALSE(stored("mk_shared_templates/st1/members/ann"));
    EXPECT_FALSE(stored("mk_shared_templates/st1/meta/info"));
    EXPECT_TRUE(logged("deleteTemplate skipped invalid member id"));
}

TEST_F(TemplateWritesTest, DeletesOutsideTheUsersRightsAreRefused)
{
    Session& ann = open("ann");
    TaskTemplate shared = makeTemplate("tp", "Packing", 0, now());
    shared.sharedTemplateId = "st1";
    shared.ownerId = "olga";
    ann.store->deleteTemplate(shared);
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to delete this shared template."));

    // An unknown project grants no right here, so the delete is refused. Adding a task treats the
    // same situation as personal.
    TaskTemplate inUnknownProject = makeTemplate("x", "X", 0, now());
    inUnknownProject.projectId = "nowhere";
    // Cleared because the expected text is the same as before; a stale message would pass.
    ann.store->setPermissionError(std::nullopt);
    ann.store->deleteTemplate(inUnknownProject);
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to delete this shared template."));

    TaskTemplate personal = makeTemplate("p", "P", 0, now());
    put("mk_users/ann/templates/p", personal.toFirestoreData());
    ann.store->setPermissionError(std::nullopt);
    ann.store->deleteTemplate(personal);
    settle();
    EXPECT_EQ(ann.store->permissionError(), std::nullopt);
    EXPECT_FALSE(stored("mk_users/ann/templates/p"));
}

TEST_F(TemplateWritesTest, ApplyingATemplateAddsOneTaskPerLine)
{
    Session& ann = listening("ann");
    TaskTemplate t = makeTemplate("t", "T", 0, now());
    TemplateItem first;
    first.id = "i1";
    first.title = "Pack";
    first.sortOrder = 0;
    TemplateItem second = first;
    second.id = "i2";
    second.title = "Go";
    second.sortOrder = 1;
    t.items = {first, second};
    ann.store->applyTemplate(t, std::nullopt);
    settle();
    QStringList titles;
    for (const MKTask& task : ann.store->tasks())
        titles.append(task.title);
    // Sorted, since the test asks for one task per item and not for their order.
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Go", "Pack"}));
}
