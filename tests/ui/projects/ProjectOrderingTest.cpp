/*
 * Tests how projects are renumbered and how the list model's actions reach the store. The
 * parameterised part feeds plain lists to ManualOrder::changes and compares the writes as text,
 * without a database. The rest runs in ProjectListWorld: a test stores fixtures, waits for Alice's
 * listener, calls the model and then checks the stored documents, the store's lists or the model's
 * pending questions. Several tests change a record between the moment the model receives a copy
 * and the moment it acts, to prove that the current record is the one written.
 */
#include "ProjectListWorld.h"
#include "support/ParamNames.h"

namespace mk::test {
namespace {

// The fields of a project that ordering looks at; an empty groupId means the default folder.
struct Member {
    QString id;
    qint64 sortOrder;
    std::optional<QString> groupId;
};

QList<Project> projectsOf(const QList<Member>& members)
{
    QList<Project> out;
    for (const Member& m : members) {
        Project p;
        p.id = m.id;
        p.sortOrder = m.sortOrder;
        p.groupId = m.groupId;
        out << p;
    }
    return out;
}

// Renders a write as id=sortOrder@group with "-" for no group, so "M=2@G1" is M at position 2 in
// G1. The list order is kept, which makes the order of the writes part of the comparison.
QStringList written(const QList<Project>& changes)
{
    QStringList out;
    for (const Project& p : changes)
        out << p.id + QLatin1Char('=') + QString::number(p.sortOrder) + QLatin1Char('@') + p.groupId.value_or("-");
    return out;
}

// The renumbering rule alone: which members a new order writes, in order.
struct OrderCase {
    QString name;
    QList<Member> stored;
    QStringList newOrder;
    // The group being ordered, which the written members take as their groupId; nullopt is the
    // default folder.
    std::optional<QString> target;
    QStringList expected;
};

MK_PRINT_ROW_AS(OrderCase, name)

class ManualOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ManualOrderTest, WritesOnlyWhatDiffersInListOrder)
{
    const OrderCase& c = GetParam();
    const QList<Project> stored = projectsOf(c.stored);
    QList<Project> order;
    // Looks ids up in the order of newOrder, so the result follows the new order and not the
    // stored one. An id without a stored project is skipped here.
    for (const QString& id : c.newOrder)
        for (const Project& p : stored)
            if (p.id == id)
                order << p;
    // Handles one unknown id, and it has to be the last of newOrder, because a single project with
    // that last id is appended.
    if (order.size() < c.newOrder.size()) {
        Project fresh;
        fresh.id = c.newOrder.last();
        order << fresh;
    }
    EXPECT_EQ(written(ManualOrder::changes(order, c.target, stored)), c.expected);
}

// A member's new number is its index in the new order, and it is written only if its number or
// group differs from the stored one. In the first row P0 stays at 0 and is left out, while P2, P3
// and P1 get 1, 2 and 3. With 5, 9, 9 no number matches its index, so the three are written as 0,
// 1, 2. In the group row X and Y already hold 0 and 1, so only M changes, to 2 with G1.
const OrderCase kOrders[] = {
    {"P1 to the bottom writes P2 P3 then P1",
     {{"P0", 0, {}}, {"P1", 1, {}}, {"P2", 2, {}}, {"P3", 3, {}}},
     {"P0", "P2", "P3", "P1"},
     std::nullopt,
     {"P2=1@-", "P3=2@-", "P1=3@-"}},
    {"5 9 9 renumbered",
     {{"A", 5, {}}, {"B", 9, {}}, {"C", 9, {}}},
     {"A", "C", "B"},
     std::nullopt,
     {"A=0@-", "C=1@-", "B=2@-"}},
    {"into a group appends with its id",
     {{"X", 0, QString("G1")}, {"Y", 1, QString("G1")}, {"M", 0, {}}},
     {"X", "Y", "M"},
     QString("G1"),
     {"M=2@G1"}},
    {"a member the store lacks is always written", {{"A", 0, {}}}, {"A", "NEW"}, std::nullopt, {"NEW=1@-"}},
    {"same order writes nothing", {{"A", 0, {}}, {"B", 1, {}}}, {"A", "B"}, std::nullopt, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ManualOrderTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the row's text with its spaces cannot be returned as it
                             // is.
                             return paramName(row.index, row.param.name);
                         });

TEST_F(ProjectListWorld, ProjectMovesRenumberAndCrossGroupClosesTheGapFirst)
{
    putGroup("G1", 1);
    putGroup("G2", 2);
    for (int i = 0; i < 3; ++i)
        putProject(project("a" + QString::number(i), i, QStringLiteral("G1")));
    for (int i = 0; i < 2; ++i)
        putProject(project("b" + QString::number(i), i, QStringLiteral("G2")));
    putProject(project("d0", 5));
    putProject(project("d1", 9));
    // Three projects in G1, two in G2 and two in the default folder make seven.
    waitForProjects(7);
    waitFor([&] { return store().projectGroups().size() == 2; }, "groups");
    auto m = model(ProjectListModel::kProjects);

    const Project a0 = m->projectsInGroup("G1").first();
    const ReorderMenuState menu = m->reorderMenu(a0);
    EXPECT_FALSE(menu.canMoveUp);
    EXPECT_TRUE(menu.canMoveDown);
    // The project's own group G1 is left out, so the default folder, shown as "Projects", and G2
    // remain. The assertion stops the test before the indexing below if the size is wrong.
    ASSERT_EQ(menu.otherGroups.size(), 2);
    EXPECT_EQ(menu.otherGroups[0].second, QStringLiteral("Projects"));
    EXPECT_EQ(menu.otherGroups[1].first, QStringLiteral("G2"));

    m->moveProject(a0, QStringLiteral("G2"));
    // b0 and b1 hold 0 and 1 in G2, so a0 is appended at 2.
    waitFor([&] { return place("a0") == std::pair<qint64, QString>(2, "G2"); }, "moved project");
    // There is no wait here on purpose: a1 and a2 must already have moved down to 0 and 1 when a0
    // shows up in G2. Closing the gap after the move would make these checks fail.
    EXPECT_EQ(place("a1"), (std::pair<qint64, QString>(0, "G1")));
    EXPECT_EQ(place("a2"), (std::pair<qint64, QString>(1, "G1")));
    EXPECT_EQ(place("b0").first, 0);

    // The default folder numbered 5, 9: a step renumbers it whole.
    waitFor([&] { return m->projectsInGroup("G2").size() == 3; }, "listener delivered the move");
    // "__default__" is the model's key for projects without a group. The folder holds d0 at 5 and
    // d1 at 9, so moving d1 to the top gives d1=0 and d0=1.
    const Project d1 = m->projectsInGroup("__default__").last();
    m->moveProject(d1, ProjectMoveEdge::top);
    waitFor([&] { return place("d1").first == 0 && place("d0").first == 1; }, "renumbered default folder");
    // The key "__default__" must not end up in the document; a project in the default folder has
    // no stored group.
    EXPECT_TRUE(place("d1").second.isEmpty());
}

TEST_F(ProjectListWorld, AMoveWithARowsOldCopyKeepsEditsMadeSince)
{
    putGroup("G1", 1);
    putProject(project("P", 0));
    waitForProjects(1);
    waitFor([&] { return store().projectGroups().size() == 1; }, "group");
    auto m = model(ProjectListModel::kProjects);
    // Copied by value before the rename, as a row still on screen would hold it, so it keeps the
    // name "P".
    const Project rowCopy = store().regularProjects().first();
    Project renamed = project("P", 0);
    renamed.name = QStringLiteral("Renamed");
    putProject(renamed);
    waitFor([&] { return store().regularProjects().first().name == QStringLiteral("Renamed"); }, "rename");
    m->moveProject(rowCopy, QStringLiteral("G1"));
    waitFor([&] { return place("P").second == QStringLiteral("G1"); }, "moved");
    // The move may take the id from the row but not its other fields; writing the copy back would
    // bring the old name "P" back.
    EXPECT_EQ(field(stored("mk_users/alice/projects/P"), "name"), QStringLiteral("Renamed"));
}

TEST_F(ProjectListWorld, GroupNamesAreTrimmedAndNumberedByCount)
{
    auto m = model(ProjectListModel::kProjects);
    m->setShowingNewGroup(true);
    m->setNewGroupName(QStringLiteral(" \t "));
    // A name of blanks creates no group. The entry closes but the typed text stays, whereas a
    // successful create clears it.
    m->createGroup();
    EXPECT_EQ(m->newGroupName(), QStringLiteral(" \t "));
    EXPECT_FALSE(m->showingNewGroup());
    m->setNewGroupName(QStringLiteral("  Work\t"));
    m->createGroup();
    EXPECT_TRUE(m->newGroupName().isEmpty());
    waitFor([&] { return store().projectGroups().size() == 1; }, "first group");
    EXPECT_EQ(store().projectGroups()[0].name, QStringLiteral("Work"));
    // The number is the count of existing groups plus one: 1 with none stored, 2 for the next. Had
    // the blank name above made a group, this would not be 1.
    EXPECT_EQ(store().projectGroups()[0].sortOrder, 1);
    m->setNewGroupName(QStringLiteral("Home"));
    m->createGroup();
    waitFor([&] { return store().projectGroups().size() == 2; }, "second group");
    EXPECT_EQ(store().projectGroups()[1].sortOrder, 2);

    // Rename writes the copy taken when the header was pressed.
    m->beginEditingGroup(store().projectGroups()[0]);
    m->setEditGroupName(QStringLiteral("  Job "));
    // The edited name is trimmed like a new one, and the editing state is cleared at once, before
    // the rename shows up in the store.
    m->saveEditingGroup();
    EXPECT_FALSE(m->editingGroup().has_value());
    waitFor([&] { return store().projectGroups()[0].name == QStringLiteral("Job"); }, "renamed");
}

TEST_F(ProjectListWorld, DeleteConfirmationSoftDeletesTheCurrentRecordOnce)
{
    putProject(project("P", 0));
    waitForProjects(1);
    auto m = model(ProjectListModel::kProjects);
    const Project asked = store().regularProjects().first();
    // This only records the question; the project is not deleted until confirmDeleteProject.
    m->requestDelete(asked);
    ASSERT_TRUE(m->projectToConfirmDelete().has_value());

    // Renamed elsewhere while the question was open.
    Project renamed = project("P", 0);
    renamed.name = QStringLiteral("Renamed");
    putProject(renamed);
    waitFor([&] { return store().regularProjects().first().name == QStringLiteral("Renamed"); }, "rename delivered");

    // The model still holds the record from before the rename. The checks below expect the new
    // name to survive, so the deletion has to start from the store's current record.
    m->confirmDeleteProject();
    EXPECT_FALSE(m->projectToConfirmDelete().has_value());
    ASSERT_EQ(store().undoActions().size(), 1);
    EXPECT_EQ(store().undoActions()[0].type, UndoAction::UndoType::projectDeleted);
    waitFor([&] { return field(stored("mk_users/alice/projects/P"), "name") == QStringLiteral("Renamed"); }, "written");
    const auto data = stored("mk_users/alice/projects/P");
    ASSERT_TRUE(data);
    // A soft delete: the document stays and carries a flag, which is what leaves something for
    // undo to restore.
    EXPECT_EQ(data->value(QStringLiteral("isDeleted"))->asBool(), std::optional<bool>(true));

    // Gone by the time Delete is pressed: nothing is written, nothing undoable.
    putProject(project("Q", 1));
    // P is marked deleted and has left regularProjects, so Q is the only entry.
    waitFor([&] { return store().regularProjects().size() == 1 && store().regularProjects().first().id == "Q"; }, "Q");
    m->requestDelete(store().regularProjects().first());
    // Removes the document itself, unlike the soft delete above, and blocks until the removal is
    // done.
    QCoro::waitFor(cloud->admin().document("mk_users/alice/projects/Q").deleteDocument());
    waitFor([&] { return store().regularProjects().isEmpty(); }, "Q gone");
    m->confirmDeleteProject();
    // The single action is still the one for P. Q must not be written back by the confirmation,
    // which would recreate a document that is gone.
    EXPECT_EQ(store().undoActions().size(), 1);
    EXPECT_FALSE(stored("mk_users/alice/projects/Q").has_value());
}

TEST_F(ProjectListWorld, ASharedProjectOfAnotherOwnerOffersLeave)
{
    Project shared = project("S", 0);
    shared.isShared = true;
    // Being shared and owned by someone else is what turns delete into leave. The project "Own",
    // which stays Alice's, is the counterexample in the same section.
    shared.ownerId = QStringLiteral("bob");
    putProject(shared);
    putProject(project("Own", 1));
    waitForProjects(2);
    auto m = model(ProjectListModel::kProjects);
    const ProjectsTabContent c = m->projectsTab();
    ASSERT_EQ(c.sections[0].rows.size(), 2);
    EXPECT_TRUE(c.sections[0].rows[0].offersLeave);
    EXPECT_FALSE(c.sections[0].rows[1].offersLeave);
    // The same request leads to a different question here: the model picks leaving from the
    // record, so the caller need not check ownership first.
    m->requestDelete(c.sections[0].rows[0].project);
    EXPECT_FALSE(m->projectToConfirmDelete().has_value());
    EXPECT_TRUE(m->projectToConfirmLeave().has_value());
}

TEST_F(ProjectListWorld, AGroupNameTheDiskRefusesIsToldAndOfferedBack)
{
    auto m = model(ProjectListModel::kProjects);
    const docdb::Error full = docdb::Error::unavailable("commit: database or disk is full");
    // Makes the next commit under this path fail, so it has to be set before createGroup.
    faults->failNextCommit("mk_users/alice/projectGroups", full);
    m->setShowingNewGroup(true);
    m->setNewGroupName(QStringLiteral("  Errands "));
    m->createGroup();
    waitFor([&] { return store().storageError().has_value(); }, "told");
    // Only the start of the sentence is compared, with the name already trimmed and in typographic
    // quotes; the full text is printed on failure.
    EXPECT_TRUE(
        store().storageError()->startsWith(QStringLiteral("Your new group \u201cErrands\u201d wasn\u2019t saved")))
        << store().storageError()->toStdString();
    // The trimmed name is kept apart from the sentence so that it can be offered for another try.
    EXPECT_EQ(store().storageErrorTyped(), QStringLiteral("Errands"));
    EXPECT_TRUE(store().projectGroups().isEmpty());
}

} // namespace
} // namespace mk::test
