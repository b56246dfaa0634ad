/*
 * Checks the templates tab: grouping and moving templates, their subtitles, the built-in starter
 * templates, and deletion. The tests write records to the backend, wait for the store to deliver
 * them, then act through the tab model and compare its lists with the store or the stored
 * documents. Moves are expected to show in the store at once and reach the backend later, so both
 * are checked apart. Starters live outside the store: hiding them touches a setting, and copying
 * one creates an ordinary template.
 */
#include "ProjectListWorld.h"
#include "support/ParamNames.h"

#include <QSignalSpy>

namespace mk::test {
namespace {

// Writes entries such as "a1=0", so that one comparison covers both the order and the sort
// numbers.
QStringList idsOfTemplates(const QList<TaskTemplate>& list)
{
    QStringList ids;
    for (const TaskTemplate& t : list)
        ids << t.id + QLatin1Char('=') + QString::number(t.sortOrder);
    return ids;
}

TEST_F(ProjectListWorld, TemplateMovesGoOutAsOneBatchAndShowAtOnce)
{
    putTemplateGroup("G1", 1);
    putTemplateGroup("G2", 2);
    for (int i = 0; i < 4; ++i)
        putTemplate("t" + QString::number(i), i);
    for (int i = 0; i < 3; ++i)
        putTemplate("a" + QString::number(i), i, QStringLiteral("G1"));
    for (int i = 0; i < 2; ++i)
        putTemplate("b" + QString::number(i), i, QStringLiteral("G2"));
    putTemplate("lost", 0, QStringLiteral("gone"));
    // Ten templates: four without a group, three in G1, two in G2 and the one with a dead group.
    waitFor([&] { return store().templates().size() == 10 && store().templateGroups().size() == 2; }, "templates");
    auto m = model(ProjectListModel::kTemplates);
    TemplatesTabModel& tabs = m->templates();

    // A template of a deleted group is listed in the default section.
    const TemplatesTabContent content = tabs.content();
    ASSERT_EQ(content.sections.size(), 3);
    // t0 to t3 plus "lost".
    EXPECT_EQ(content.sections[0].templates.size(), 5);

    // "lost" and "t0" share number 0 and sort by name.
    const TaskTemplate t1 = tabs.templatesInGroup("__default__")[2];
    // Guards the index above: the two templates numbered 0 come first, which puts t1 at position
    // 2.
    ASSERT_EQ(t1.id, QStringLiteral("t1"));
    // Created after the fixture has arrived, so it counts just the signals that the moves cause.
    QSignalSpy published(&store(), &FirestoreService::templatesChanged);
    tabs.moveTemplate(t1, ProjectMoveEdge::bottom);
    // Published before any listener round trip: the next move sees it.
    EXPECT_EQ(published.size(), 1);
    QStringList order;
    for (const TaskTemplate& t : tabs.templatesInGroup("__default__"))
        order << t.id;
    // Looks at the last four entries, since "lost" leads the five; t1 has gone from among them to
    // the end.
    EXPECT_EQ(order.mid(order.size() - 4), (QStringList{"t0", "t2", "t3", "t1"}));

    const TaskTemplate a0 = tabs.templatesInGroup("G1").first();
    EXPECT_FALSE(tabs.canMoveUp(a0));
    // The default section is offered as a target as well, under its display name.
    EXPECT_EQ(tabs.otherGroups(a0).first().second, QStringLiteral("Templates"));
    published.clear();
    tabs.moveTemplate(a0, QStringLiteral("G2"));
    EXPECT_EQ(published.size(), 1);
    // The group left behind closes its gap, a1 from 1 to 0 and a2 from 2 to 1, while a0 is
    // appended to G2 after b1 and gets number 2.
    EXPECT_EQ(idsOfTemplates(tabs.templatesInGroup("G1")), (QStringList{"a1=0", "a2=1"}));
    EXPECT_EQ(idsOfTemplates(tabs.templatesInGroup("G2")), (QStringList{"b0=0", "b1=1", "a0=2"}));
    waitFor([&] { return field(stored("mk_users/alice/templates/a0"), "groupId") == QStringLiteral("G2"); }, "stored");
}

TEST_F(ProjectListWorld, TemplateSubtitlesFollowSharingState)
{
    TaskTemplate one = makeTemplate("one", "One", 0, now());
    one.items = {TemplateItem{"i1", "x", 0}};
    auto m = model(ProjectListModel::kTemplates);
    // The text does not change with the number, so one item still reads "items".
    EXPECT_EQ(m->templates().templateSubtitle(one), QStringLiteral("1 items - Private"));
    EXPECT_FALSE(m->templates().memberBadge(one).has_value());
    TaskTemplate none = makeTemplate("none", "None", 0, now());
    EXPECT_EQ(m->templates().templateSubtitle(none), QStringLiteral("0 items - Private"));
}

struct DecodeCase {
    QString name;
    QByteArray stored;
    // The ids expected after decoding, in sorted order, because the test sorts the decoded ids
    // before it compares.
    QStringList hidden;
};

MK_PRINT_ROW_AS(DecodeCase, name)

class StarterDecodingTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StarterDecodingTest, UnreadableMeansNothingHidden)
{
    QStringList ids = TemplatesTabModel::decodeHiddenIds(GetParam().stored).values();
    ids.sort();
    EXPECT_EQ(ids, GetParam().hidden);
}

// One element of the wrong type makes the whole list unreadable: with a 3 beside a valid id, that
// id is not hidden either.
const DecodeCase kDecodes[] = {
    {"absent", QByteArray(), {}},
    {"empty array", "[]", {}},
    {"not JSON", "\xff\xfenot json", {}},
    {"an object", R"({"a":1})", {}},
    {"a number in the array", R"(["starter.moving-day",3])", {}},
    {"duplicates collapse", R"(["starter.grocery-run","starter.grocery-run","x"])", {"starter.grocery-run", "x"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StarterDecodingTest, ::testing::ValuesIn(kDecodes),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

TEST_F(ProjectListWorld, HidingAStarterWritesOnlyTheSetting)
{
    auto m = model(ProjectListModel::kTemplates);
    TemplatesTabModel& tabs = m->templates();
    ASSERT_EQ(tabs.visibleStarterTemplates().size(), 5);
    QSignalSpy changed(&tabs, &TemplatesTabModel::contentChanged);
    // Index 1 is the grocery starter, as the ids that remain visible below confirm.
    tabs.requestHideStarter(tabs.visibleStarterTemplates()[1]);
    tabs.confirmHideStarter();
    // Hides the same starter a second time, directly; the stored array must still hold its id
    // once.
    tabs.hideStarterTemplate(QStringLiteral("starter.grocery-run"));
    // At least one signal is required, not an exact number, as the second hide may or may not
    // announce itself.
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(alice->settings->dataValue(TemplatesTabModel::kHiddenStarterTemplateIdsKey),
              QByteArray(R"(["starter.grocery-run"])"));
    QStringList visible;
    for (const TaskTemplate& t : tabs.visibleStarterTemplates())
        visible << t.id;
    EXPECT_EQ(visible, (QStringList{"starter.travel-packing", "starter.moving-day", "starter.weekly-review",
                                    "starter.party-planning"}));
    // Hiding a starter is not a deletion: it leaves no undo entry and writes no template document.
    EXPECT_TRUE(store().undoActions().isEmpty());
    EXPECT_TRUE(idsIn("mk_users/alice/templates").isEmpty());

    // Rename trims; a blank name keeps the old one; Delete Group hides all.
    tabs.beginEditingStarterGroup();
    tabs.setEditStarterTemplateGroupName(QStringLiteral("  Ideas "));
    tabs.saveStarterGroup();
    EXPECT_EQ(tabs.starterTemplateGroupName(), QStringLiteral("Ideas"));
    tabs.beginEditingStarterGroup();
    tabs.setEditStarterTemplateGroupName(QStringLiteral("   "));
    tabs.saveStarterGroup();
    EXPECT_EQ(tabs.starterTemplateGroupName(), QStringLiteral("Ideas"));
    tabs.deleteStarterGroup();
    EXPECT_TRUE(tabs.visibleStarterTemplates().isEmpty());
    // The tab's content must agree with the list of visible starters and drop the section's
    // entries too.
    EXPECT_TRUE(tabs.content().starters.isEmpty());
}

TEST_F(ProjectListWorld, CopyingAStarterSavesAFreshPersonalCopyAndOpensIt)
{
    auto m = model(ProjectListModel::kTemplates);
    TemplatesTabModel& tabs = m->templates();
    const TaskTemplate starter = tabs.visibleStarterTemplates().first();
    const TaskTemplate copy = tabs.copyStarterTemplate(starter);
    EXPECT_NE(copy.id, starter.id);
    // Must hold before the loop, which uses one index for both item lists.
    ASSERT_EQ(copy.items.size(), starter.items.size());
    for (qsizetype i = 0; i < copy.items.size(); ++i) {
        // Items get new ids as well, so the copy shares no identity with the built-in starter.
        EXPECT_NE(copy.items[i].id, starter.items[i].id);
        EXPECT_EQ(copy.items[i].title, starter.items[i].title);
    }
    EXPECT_EQ(tabs.selectedTemplate(), std::optional<TaskTemplate>(copy));
    waitFor([&] { return store().templates().size() == 1; }, "copy delivered");
    EXPECT_FALSE(store().templates()[0].groupId.has_value());
    // Copying does not use up or hide the starter.
    EXPECT_EQ(tabs.visibleStarterTemplates().size(), 5);
}

TEST_F(ProjectListWorld, TemplateGroupsAndDeleteConfirmationUseTheCurrentRecord)
{
    auto m = model(ProjectListModel::kTemplates);
    TemplatesTabModel& tabs = m->templates();
    tabs.setNewTemplateGroupName(QStringLiteral(" Trips "));
    tabs.createTemplateGroup();
    waitFor([&] { return store().templateGroups().size() == 1; }, "group");
    EXPECT_EQ(store().templateGroups()[0].name, QStringLiteral("Trips"));
    // The first group gets number 1, not 0.
    EXPECT_EQ(store().templateGroups()[0].sortOrder, 1);

    putTemplate("T", 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    // Takes the record under its old name; the rename below arrives between this request and its
    // confirmation.
    tabs.requestDelete(store().templates()[0]);
    TaskTemplate renamed = makeTemplate("T", "Renamed", 0, now());
    put("mk_users/alice/templates/T", renamed.toFirestoreData());
    waitFor([&] { return store().templates()[0].name == QStringLiteral("Renamed"); }, "rename");
    tabs.confirmDeleteTemplate();
    // The undo entry is there as soon as the call returns, before the backend write is waited for.
    ASSERT_EQ(store().undoActions().size(), 1);
    waitFor(
        [&] {
            // The document stays in place and is marked with a flag, so its presence alone does
            // not show whether it was deleted.
            const auto d = stored("mk_users/alice/templates/T");
            return d && d->value(QStringLiteral("isDeleted")) &&
                   d->value(QStringLiteral("isDeleted"))->asBool() == true;
        },
        "soft deleted");
    // The new name survives, so the deletion did not write back the copy taken at the request.
    EXPECT_EQ(field(stored("mk_users/alice/templates/T"), "name"), QStringLiteral("Renamed"));
}

} // namespace
} // namespace mk::test
