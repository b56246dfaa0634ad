/*
 * Drives the two-step new project sheet through its model: step 1 is the form and step 2 shares
 * the project with friends. The model works on Alice's real store and share service over the
 * embedded database, so outcomes are checked both in the model and in the stored records. Creating
 * moves to step 2 at once, while saving, sharing and delivery finish later and have to be awaited.
 * Delays inside the model run on a manual scheduler, so they pass when a test advances it.
 */
#include "ProjectListWorld.h"
#include "ui/projects/NewProjectModel.h"
#include "ui/theme/HexColor.h"

namespace mk::test {
namespace {

class NewProjectFlowTest : public ProjectListWorld {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the friendships and the model's services below use
        // the accounts it creates.
        ProjectListWorld::SetUp();
        befriend(QStringLiteral("alice"), QStringLiteral("bob"));
        befriend(QStringLiteral("alice"), QStringLiteral("carol"));
        // Both friends must have reached the store before a test starts, as friendNamed looks them
        // up there.
        waitFor([&] { return store().friends().size() == 2; }, "friends");
        flow = std::make_unique<NewProjectModel>(
            NewProjectModel::Services{alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    }

    // The reference points into the store's own friend list; copy the friend to keep it across a
    // wait.
    const Friend& friendNamed(const QString& uid)
    {
        for (const Friend& f : store().friends())
            if (f.userId == uid)
                return f;
        // The function has to return a reference, so an unknown uid is recorded as a failure and
        // the first friend stands in.
        ADD_FAILURE() << uid.toStdString();
        return store().friends().first();
    }

    // Declared before flow, so it is destroyed after the model that holds a pointer to it.
    ManualScheduler scheduler;
    std::unique_ptr<NewProjectModel> flow;
};

TEST_F(NewProjectFlowTest, CreateTrimsNumbersAndStoresTheDefaultGroupAsNone)
{
    putProject(project("x", 0));
    putProject(project("y", 1));
    waitForProjects(2);
    // A name of nothing but spaces counts as empty: createProject does nothing and the form stays
    // on step 1.
    flow->setProjectName(QStringLiteral("   "));
    EXPECT_FALSE(flow->canCreate());
    flow->createProject();
    EXPECT_EQ(flow->step(), 1);

    flow->setProjectName(QStringLiteral("  Dog walking\n"));
    EXPECT_EQ(flow->suggestedIcons(), (QStringList{"pawprint.fill", "figure.walk"}));
    flow->setSelectedColor(QStringLiteral("teal"));
    flow->setSelectedGroupId(QStringLiteral("__default__"));
    ASSERT_TRUE(flow->canCreate());
    flow->createProject();
    EXPECT_EQ(flow->step(), 2);
    EXPECT_EQ(flow->title(), QStringLiteral("Share Project"));
    const Project created = *flow->createdProject();
    // The leading spaces are gone but the line break at the end is kept.
    EXPECT_EQ(created.name, QStringLiteral("Dog walking\n"));
    // The two existing projects hold 0 and 1, so the new one goes last with 2.
    EXPECT_EQ(created.sortOrder, 2);
    EXPECT_FALSE(created.groupId.has_value());
    waitForProjects(3);
    const auto data = stored("mk_users/alice/projects/" + created.id);
    ASSERT_TRUE(data);
    // A null pointer here means the record has no groupId field: the picker's id for the default
    // group is not written.
    EXPECT_EQ(data->value(QStringLiteral("groupId")), nullptr);
    EXPECT_EQ(field(data, "color"), QStringLiteral("teal"));
    EXPECT_EQ(field(data, "ownerId"), QStringLiteral("alice"));
}

TEST_F(NewProjectFlowTest, AProjectTheDiskRefusesBringsTheFormBackWithItsName)
{
    // The refusal is set up for one commit, which lets the second createProject below go through.
    faults->failNextCommit("mk_users/alice/projects", docdb::Error::unavailable("commit: database or disk is full"));
    flow->setProjectName(QStringLiteral("Garden"));
    flow->createProject();
    // The sheet has already moved on when the commit fails, so the refusal has to bring it back
    // and drop the created project.
    waitFor([&] { return flow->step() == 1; }, "the form again");
    EXPECT_FALSE(flow->createdProject());
    EXPECT_EQ(flow->shownProjectName(), QStringLiteral("Garden"));
    ASSERT_TRUE(store().storageError());
    EXPECT_TRUE(
        store().storageError()->startsWith(QStringLiteral("Your new project \u201cGarden\u201d wasn\u2019t saved")));
    EXPECT_TRUE(store().projects().isEmpty());

    // Tried again once there is room: made, and on to sharing.
    flow->createProject();
    // Step 2 is reached before the store delivers the project, which is why the count is awaited
    // separately.
    EXPECT_EQ(flow->step(), 2);
    waitForProjects(1);
    EXPECT_EQ(store().projects().front().name, QStringLiteral("Garden"));
}

TEST_F(NewProjectFlowTest, BackEditCreateKeepsTheStoredRecordAndAppliesTheGroup)
{
    putGroup("G1", 1);
    waitFor([&] { return store().projectGroups().size() == 1; }, "group");
    flow->setProjectName(QStringLiteral("Trip"));
    flow->createProject();
    // A copy from before sharing; its id and createdAt are compared with the stored record at the
    // end.
    const Project first = *flow->createdProject();
    waitForProjects(1);
    // Share it, so the stored record carries sharing fields the sheet's copy lacks.
    flow->addFriendToProject(friendNamed("bob"));
    waitFor([&] { return flow->createdProject()->isShared; }, "shared");
    // Adding the first friend shares the project and then pauses for this delay. The manual clock
    // does not move by itself, so without this call the add would not finish.
    scheduler.advance(NewProjectModel::kShareSettleMs);
    waitFor([&] { return !flow->addingFriendId().has_value(); }, "member added");
    // The edit must start from a store that already knows Bob as a member, otherwise the test
    // could not show that sharing fields survive it.
    waitFor(
        [&] {
            for (const Project& p : store().projects())
                if (p.id == first.id && p.memberIds && p.memberIds->contains("bob"))
                    return true;
            return false;
        },
        "member delivered");

    flow->goBack();
    EXPECT_EQ(flow->step(), 1);
    EXPECT_EQ(flow->projectName(), QStringLiteral("Trip"));
    flow->setProjectName(QStringLiteral("Trip to Japan"));
    flow->setSelectedIcon(QStringLiteral("airplane"));
    flow->setSelectedGroupId(QStringLiteral("G1"));
    // With a project already created, the same call updates that record: the id stays and the
    // store still holds one project.
    flow->createProject();
    EXPECT_EQ(flow->step(), 2);
    waitFor(
        [&] { return field(stored("mk_users/alice/projects/" + first.id), "name") == QStringLiteral("Trip to Japan"); },
        "updated");
    const auto data = stored("mk_users/alice/projects/" + first.id);
    EXPECT_EQ(field(data, "ownerId"), QStringLiteral("alice"));
    EXPECT_EQ(field(data, "groupId"), QStringLiteral("G1"));
    EXPECT_EQ(field(data, "icon"), QStringLiteral("airplane"));
    // Had the edit written the sheet's older copy, isShared would have been lost here.
    EXPECT_EQ(data->value(QStringLiteral("isShared"))->asBool(), std::optional<bool>(true));
    EXPECT_EQ(data->value(QStringLiteral("createdAt"))->asTimestamp(), std::optional<Timestamp>(first.createdAt));
    EXPECT_EQ(store().regularProjects().size(), 1);
}

TEST_F(NewProjectFlowTest, SharesOnceThenAddsAndRefusesASecondTapWhileAdding)
{
    flow->setProjectName(QStringLiteral("Garden"));
    flow->createProject();
    const QString pid = flow->createdProject()->id;
    waitForProjects(1);
    const Friend bob = friendNamed("bob");
    const Friend carol = friendNamed("carol");

    flow->addFriendToProject(bob);
    EXPECT_TRUE(flow->isInProgress(bob));
    EXPECT_FALSE(flow->canAdd(carol));
    // A tap on Carol while Bob's add runs is refused, not queued.
    flow->addFriendToProject(carol);
    EXPECT_EQ(flow->addingFriendId(), std::optional<QString>(bob.userId));
    waitFor([&] { return flow->createdProject()->isShared; }, "shared");
    scheduler.advance(NewProjectModel::kShareSettleMs);
    waitFor([&] { return flow->isAdded(bob); }, "bob added");
    EXPECT_EQ(flow->footerText(), QStringLiteral("1 friend added with full permissions."));

    flow->addFriendToProject(carol);
    // The scheduler is not advanced this time. The project is already shared, so Carol's add has
    // no settling delay to wait for.
    waitFor([&] { return flow->isAdded(carol); }, "carol added without a second share");
    EXPECT_EQ(flow->footerText(), QStringLiteral("2 friends added with full permissions."));
    const auto info = stored("mk_shared_projects/" + pid + "/meta/info");
    ASSERT_TRUE(info);
    const docdb::Array* ids = info->value(QStringLiteral("memberIds"))->asArray();
    ASSERT_NE(ids, nullptr);
    // The three members are Alice as owner plus the two friends.
    EXPECT_EQ(ids->size(), 3u);
    EXPECT_FALSE(flow->canAdd(bob));
}

TEST_F(NewProjectFlowTest, CustomColourBecomesUpperHexOnlyWhenItChanges)
{
    flow->setCustomColor(QColor(255, 0, 0));
    EXPECT_EQ(flow->selectedColor(), std::optional<QString>(QStringLiteral("#FF0000")));
    flow->setSelectedColor(QStringLiteral("teal"));
    // Red is still the last custom colour, so picking it again is no change and must not replace
    // the teal chosen in between.
    flow->setCustomColor(QColor(255, 0, 0));
    EXPECT_EQ(flow->selectedColor(), std::optional<QString>(QStringLiteral("teal")));
    EXPECT_FALSE(flow->showsGroupSection());
}

// A custom colour's text is the one the project settings sheet writes for
// the same pick, also where a channel falls between two steps of 255.
TEST_F(NewProjectFlowTest, CustomColourHexIsTheSameTextAsTheSettingsSheetWrites)
{
    // Half of 255 is 127.5 and 0.999 of it is 254.745, so cutting off and rounding give different
    // digits: 127 or 128, 254 or 255. The last colour has whole steps and agrees either way.
    for (const QColor& picked : {QColor::fromRgbF(0.999f, 0.5f, 0.0f), QColor::fromRgbF(0.5f, 0.25f, 0.75f),
                                 QColor(QRgba64::fromRgba64(0x80FF, 0x7F7F, 0x0180, 0xFFFF)), QColor(18, 171, 205)}) {
        SCOPED_TRACE(picked.name(QColor::HexArgb).toStdString());
        flow->setCustomColor(picked);
        EXPECT_EQ(flow->selectedColor(), std::optional<QString>(colorToHex(picked)));
    }
}

} // namespace
} // namespace mk::test
