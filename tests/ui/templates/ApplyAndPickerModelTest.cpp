// Where a template can be applied, the picker's sections, and what applying
// writes, over a real store with the access rules on.
#include "TemplatesWorld.h"
#include "support/ParamNames.h"
#include "ui/templates/ApplyTemplateModel.h"
#include "ui/templates/TemplatePickerModel.h"
#include "ui/templates/TemplatesStore.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

class ApplyAndPickerModelTest : public TemplatesWorld {
protected:
    // The screens' door onto a user's store, kept for the test.
    TemplatesStore& templatesOf(User& u)
    {
        // The vector holds pointers, so a reference handed out earlier stays good when a later
        // call makes the vector grow.
        return *doors.emplace_back(std::make_unique<FirestoreTemplatesStore>(*u.store));
    }
    std::vector<std::unique_ptr<FirestoreTemplatesStore>> doors;
    QStringList projectIds(const ApplyTemplateModel& m)
    {
        QStringList out;
        for (const Project& p : m.availableProjects())
            out << p.id;
        return out;
    }
    // Sort orders fall as the index rises: n = 3 gives 30, 20, 10. An apply that wrote the index
    // instead of the stored order would therefore show up. With n = 0 the template has no items.
    static TaskTemplate lines(const QString& name, int n)
    {
        TaskTemplate t;
        t.id = "tpl-" + name;
        t.name = name;
        for (int i = 0; i < n; ++i)
            t.items.append(TemplateItem{QStringLiteral("i%1").arg(i), QStringLiteral("Line %1").arg(i), 10 * (n - i)});
        return t;
    }
};

// Sorted by sort order the expected list reads -3, 2, 3, 5, 5, 9. Both inbox records are left out,
// and so is "viewer", which at 1 would otherwise stand between "first" and "adder".
TEST_F(ApplyAndPickerModelTest, ListsTheProjectsAnnMayAddToInSortOrder)
{
    putProject(*ann, "inboxRecord", 0, [](Project& p) { p.isPersonalInbox = true; });
    putProject(*ann, "friendsInbox", 0, [](Project& p) { p.isSharedInbox = true; });
    putProject(*ann, "late", 9, [](Project& p) { p.icon = QString(); });
    // These two share sort order 5 and are expected as tieA, tieB, which is both the order they
    // are written in and the order of their ids.
    putProject(*ann, "tieA", 5);
    putProject(*ann, "tieB", 5);
    putProject(*ann, "first", -3);
    sharedProject("viewer", SharingPermissions::viewOnly(), 1);
    sharedProject("adder", SharingPermissions{true, true, false, false}, 2);
    // Ann's own shared project: listed whatever its stored permissions say.
    putProject(*ann, "mine", 3, [](Project& p) {
        p.isShared = true;
        p.amOwner = true;
        p.ownerId = "ann";
        p.myPermissions = SharingPermissions::viewOnly();
    });
    // Seven projects are put directly and two come through sharedProject, so nine must have
    // arrived before the model is read.
    ASSERT_TRUE(spinUntil([&] { return ann->store->projects().size() >= 9; }));

    ApplyTemplateModel model(templatesOf(*ann), lines("Say \"hi\"", 1));
    // The heading pastes in count and name unchanged: one line still reads "1 tasks", and quotes
    // inside the name are not escaped.
    EXPECT_EQ(model.heading(), "Add 1 tasks from \"Say \"hi\"\" to:");
    const QStringList ids = projectIds(model);
    EXPECT_EQ(ids, QStringList({"first", "adder", "mine", "tieA", "tieB", "late"}));
    for (const Project& p : model.availableProjects()) {
        if (p.id == "late") {
            EXPECT_EQ(ApplyTemplateModel::iconFor(p), "") << "an empty icon is passed on";
        } else if (p.id == "tieA") {
            EXPECT_EQ(ApplyTemplateModel::iconFor(p), "folder.fill");
        }
    }
}

TEST_F(ApplyAndPickerModelTest, AppliesEachLineWithItsSortOrderAndRefusesOnceWithoutTheRight)
{
    sharedProject("adder", SharingPermissions::all(), 1);
    // Seeing the project is not enough. Its permissions resolve to an optional that may still be
    // empty, and the apply below needs canAdd to be true.
    ASSERT_TRUE(spinUntil([&] {
        for (const Project& p : ann->store->projects())
            if (p.id == "adder") {
                const auto rights = ann->store->resolvedSharedPermissions(p);
                return rights && rights->canAdd;
            }
        return false;
    }));
    ApplyTemplateModel model(templatesOf(*ann), lines("Move", 3));
    QSignalSpy applied(&model, &ApplyTemplateModel::appliedChanged);
    ASSERT_TRUE(model.apply(std::nullopt));
    ASSERT_TRUE(model.apply(QStringLiteral("adder")));
    EXPECT_TRUE(model.applied());
    // Two applies give one signal, because the second finds the flag already true.
    EXPECT_EQ(applied.count(), 1);
    ASSERT_TRUE(spinUntil([&] { return ann->store->tasksForProject(std::nullopt).size() == 3; }));
    QMap<QString, qint64> orders;
    // Keyed by title, so the check does not depend on the order in which the store lists the
    // tasks.
    for (const MKTask& t : ann->store->tasksForProject(std::nullopt))
        orders.insert(t.title, t.sortOrder);
    EXPECT_EQ(orders, (QMap<QString, qint64>{{"Line 0", 30}, {"Line 1", 20}, {"Line 2", 10}}));
    ASSERT_TRUE(spinUntil([&] { return ann->store->tasksForProject(QStringLiteral("adder")).size() == 3; }));

    // The right goes while the sheet is open.
    sharedProject("adder", SharingPermissions::viewOnly(), 1);
    // Missing rights and rights without canAdd both end the wait, as either should make the next
    // apply fail.
    ASSERT_TRUE(spinUntil([&] {
        for (const Project& p : ann->store->projects())
            if (p.id == "adder") {
                const auto rights = ann->store->resolvedSharedPermissions(p);
                return !rights || !rights->canAdd;
            }
        return false;
    }));
    QSignalSpy refusals(ann->store.get(), &FirestoreService::permissionErrorChanged);
    // A new model is needed here, since the first one already reports applied and could not show
    // that a refusal leaves the flag false.
    ApplyTemplateModel late(templatesOf(*ann), lines("Late", 4));
    EXPECT_FALSE(late.apply(QStringLiteral("adder")));
    EXPECT_FALSE(late.applied());
    // Settling first gives any further refusal signals time to arrive, so a count of one really
    // means one for four lines.
    settle();
    EXPECT_EQ(refusals.count(), 1) << "one sentence for the whole template";
    EXPECT_EQ(ann->store->tasksForProject(QStringLiteral("adder")).size(), 3);

    // "adder" is still view-only at this point, yet the apply succeeds: with no line to write,
    // nothing is refused.
    ApplyTemplateModel empty(templatesOf(*ann), lines("Empty", 0));
    EXPECT_TRUE(empty.apply(QStringLiteral("adder"))) << "no lines counts as applied";
    EXPECT_EQ(empty.heading(), "Add 0 tasks from \"Empty\" to:");
}

struct SectionCase {
    const char* name;
    bool sharedWithAnn;
    bool own;
    QStringList expected; // "title@inset"
};

MK_PRINT_ROW_AS(SectionCase, name)

class PickerSections : public ApplyAndPickerModelTest, public testing::WithParamInterface<SectionCase> {};

// A section appears only when it has templates. The first one gets inset 8 and each later one 12,
// whichever sections they are. The starters come last, titled "Templates" when alone and "Starter
// Templates" below another section.
TEST_P(PickerSections, FollowTheStoreWithTheirInsets)
{
    if (GetParam().sharedWithAnn) {
        shared(*bea, "bt", {{ann, SharingPermissions::viewOnly()}});
        ASSERT_TRUE(spinUntil([&] { return !ann->store->incomingSharedTemplates().isEmpty(); }));
    }
    if (GetParam().own)
        ownTemplate(*ann, "own");
    // The picker is built after the store holds the row's templates, so its sections are read from
    // finished data.
    TemplatePickerModel picker(templatesOf(*ann), std::nullopt);
    QStringList got;
    for (const auto& s : picker.sections())
        got << QStringLiteral("%1@%2").arg(s.title).arg(s.topInset);
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(picker.sections().last().templates.size(), 5) << "all starters, always";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PickerSections,
    testing::Values(SectionCase{"none", false, false, {"Templates@8"}},
                    SectionCase{"shared only", true, false, {"Shared With Me@8", "Starter Templates@12"}},
                    SectionCase{"own only", false, true, {"My Templates@8", "Starter Templates@12"}},
                    SectionCase{"both", true, true, {"Shared With Me@8", "My Templates@12", "Starter Templates@12"}}),
    [](const testing::TestParamInfo<SectionCase>& row) { return paramName(row.index, row.param.name); });

TEST_F(ApplyAndPickerModelTest, PickerNamesTheLastTemplateAppliedAndRefusesWithoutTheRight)
{
    TemplatePickerModel picker(templatesOf(*ann), std::nullopt);
    const TaskTemplate& starter = TaskTemplate::builtInTemplates().first();
    ASSERT_TRUE(picker.apply(starter));
    // This template has no lines, so it changes the name in the confirmation but adds no tasks;
    // the count below stays that of the starter.
    ASSERT_TRUE(picker.apply(lines("Second", 0)));
    EXPECT_EQ(picker.confirmationText(), "Second added!");
    EXPECT_EQ(TemplatePickerModel::lineCountText(lines("x", 1)), "1 tasks");
    ASSERT_TRUE(spinUntil([&] { return ann->store->tasksForProject(std::nullopt).size() == starter.items.size(); }));
    EXPECT_TRUE(ann->store->templates().isEmpty()) << "a starter is not copied";

    sharedProject("viewer", SharingPermissions::viewOnly(), 1);
    // Ann has no projects before this, so the first one to show up is "viewer".
    ASSERT_TRUE(spinUntil([&] { return !ann->store->projects().isEmpty(); }));
    TemplatePickerModel refused(templatesOf(*ann), QStringLiteral("viewer"));
    EXPECT_FALSE(refused.apply(starter));
    EXPECT_FALSE(refused.applied());
}

} // namespace
