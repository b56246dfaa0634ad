/*
 * Checks what the projects tab lists and how its model reacts to requests from the menu. Most
 * cases are table rows: a row arranges records in the backend, waits until the store has received
 * them, then checks the content the model builds from that store. A second table raises pending
 * requests on a navigation model and checks which ones a tab takes and which it leaves. The
 * remaining tests cover moving a project whose group is gone, a request raised after the model
 * exists, and the parsing of share destinations.
 */
#include "ProjectListWorld.h"
#include "support/ParamNames.h"
#include "ui/navigation/MacNavModel.h"

namespace mk::test {
namespace {

// One projects-tab situation: what the fixture stores, and what the tab lists.
struct TabCase {
    QString name;
    // The `class` keyword declares the fixture here, ahead of its definition. The fixture
    // republishes the base helpers as public so that these free lambdas can call them.
    std::function<void(class ProjectsTabTest&)> arrange;
    // Polled until true; it has to cover every record that `check` relies on, or the check could
    // run on a half-filled store.
    std::function<bool(const FirestoreService&)> ready;
    std::function<void(const ProjectsTabContent&)> check;
};

MK_PRINT_ROW_AS(TabCase, name)

class ProjectsTabTest : public ProjectListWorld, public ::testing::WithParamInterface<TabCase> {
public:
    using ProjectListWorld::project;
    using ProjectListWorld::put;
    using ProjectListWorld::putGroup;
    using ProjectListWorld::putProject;
    using ProjectListWorld::putSharedInbox;
    using ProjectListWorld::putTask;
    using ProjectListWorld::request;
};

QStringList rowIds(const ProjectSection& s)
{
    QStringList ids;
    for (const ProjectRowData& r : s.rows)
        ids << r.project.id;
    return ids;
}

TEST_P(ProjectsTabTest, ListsRequestsGroupsInboxAndProjects)
{
    GetParam().arrange(*this);
    // Stops the test here on a timeout, so that the checks never index into lists that did not
    // arrive.
    ASSERT_TRUE(spinUntil([&] { return GetParam().ready(store()); })) << "store never delivered the fixture";
    // Created after the fixture has been delivered, so the content is read from a store that
    // already holds the records.
    auto m = model(ProjectListModel::kProjects);
    const ProjectsTabContent content = m->projectsTab();
    GetParam().check(content);
    // The one-pass counts agree with the store's own per-project count.
    for (const ProjectSection& s : content.sections)
        for (const ProjectRowData& r : s.rows)
            EXPECT_EQ(r.count, store().taskCount(r.project.id)) << r.project.id.toStdString();
    // The Inbox row joins the user's own inbox with the shared ones; the two parts are counted
    // separately here and must add up to it.
    EXPECT_EQ(content.inbox.count, m->inboxCount() + m->sharedInboxTaskCount());
}

const TabCase kTabCases[] = {
    {QStringLiteral("no requests, no own groups"),
     [](ProjectsTabTest& t) {
         // Written in the reverse of the expected order, so that P0 before P1 proves sorting by
         // number and not by arrival.
         t.putProject(t.project("P1", 1));
         t.putProject(t.project("P0", 0));
     },
     [](const FirestoreService& s) { return s.regularProjects().size() == 2; },
     [](const ProjectsTabContent& c) {
         EXPECT_TRUE(c.friendRequests.isEmpty());
         // An ASSERT, because the lines below index the first section.
         ASSERT_EQ(c.sections.size(), 1);
         EXPECT_EQ(c.sections[0].group.name, QStringLiteral("Projects"));
         // The default section stands for no stored group, so there is nothing to rename or
         // delete.
         EXPECT_FALSE(c.sections[0].isEditable);
         EXPECT_TRUE(c.sections[0].showsInbox);
         EXPECT_EQ(rowIds(c.sections[0]), (QStringList{"P0", "P1"}));
         EXPECT_FALSE(c.inbox.isShared);
     }},
    {QStringLiteral("pending requests come first"),
     [](ProjectsTabTest& t) {
         t.put("mk_friend_requests/r1", t.request("r1", "bob", "alice"));
         t.put("mk_friend_requests/r2", t.request("r2", "carol", "alice"));
     },
     [](const FirestoreService& s) { return s.pendingFriendRequests().size() == 2; },
     [](const ProjectsTabContent& c) {
         ASSERT_EQ(c.friendRequests.size(), 2);
         EXPECT_EQ(c.sections.size(), 1);
     }},
    {QStringLiteral("Inbox under the first group, own groups editable"),
     [](ProjectsTabTest& t) {
         // G2 is written first although it sorts second, so the sections must follow the groups'
         // sort order.
         t.putGroup("G2", 2);
         t.putGroup("G1", 1);
         t.putProject(t.project("A", 0, QStringLiteral("G1")));
         t.putProject(t.project("B", 0));
     },
     [](const FirestoreService& s) { return s.projectGroups().size() == 2 && s.regularProjects().size() == 2; },
     [](const ProjectsTabContent& c) {
         // The default section plus two own groups. G2 holds no project and is still listed, with
         // no rows.
         ASSERT_EQ(c.sections.size(), 3);
         EXPECT_EQ(c.sections[0].group.id, QStringLiteral("__default__"));
         EXPECT_TRUE(c.sections[0].showsInbox);
         EXPECT_EQ(rowIds(c.sections[0]), QStringList{"B"});
         EXPECT_EQ(c.sections[1].group.id, QStringLiteral("G1"));
         EXPECT_TRUE(c.sections[1].isEditable);
         EXPECT_FALSE(c.sections[1].showsInbox);
         EXPECT_EQ(rowIds(c.sections[1]), QStringList{"A"});
         EXPECT_TRUE(c.sections[2].rows.isEmpty());
     }},
    {QStringLiteral("counts 4 plus 3 plus hidden 2 make 7, marked shared"),
     [](ProjectsTabTest& t) {
         for (int i = 0; i < 4; ++i)
             t.putTask("mk_users/alice/tasks/", "open" + QString::number(i), std::nullopt);
         // The trailing `true` marks this task completed, so it must not add to the inbox count.
         t.putTask("mk_users/alice/tasks/", "done", std::nullopt, true);
         t.putProject(t.project("P", 0));
         // Belongs to project P, so it counts in that project's row and not in the Inbox.
         t.putTask("mk_users/alice/tasks/", "inP", QStringLiteral("P"));
         t.putSharedInbox("sharedinbox_b", 3, false);
         // The last argument hides this inbox; its two tasks still reach the store but must stay
         // out of the sum.
         t.putSharedInbox("sharedinbox_c", 2, true);
     },
     [](const FirestoreService& s) {
         // Six own tasks: four open, one completed and one in project P.
         return s.tasks().size() == 6 && s.sharedProjectTasks().value("sharedinbox_b").size() == 3 &&
                s.sharedProjectTasks().value("sharedinbox_c").size() == 2;
     },
     [](const ProjectsTabContent& c) {
         // 4 open own tasks + 3 from the visible shared inbox = 7. The completed one, the one in P
         // and the 2 hidden ones are left out.
         EXPECT_EQ(c.inbox.count, 7);
         EXPECT_TRUE(c.inbox.isShared);
         EXPECT_FALSE(c.inbox.projectId.has_value());
         ASSERT_EQ(c.sections.size(), 1);
         ASSERT_EQ(c.sections[0].rows.size(), 1);
         EXPECT_EQ(c.sections[0].rows[0].count, 1);
     }},
    {QStringLiteral("a project of a deleted group shows in the default section"),
     [](ProjectsTabTest& t) {
         t.putGroup("G1", 1);
         // No group with the id "gone" is ever written, which is how the store looks after a group
         // was deleted.
         t.putProject(t.project("Lost", 0, QStringLiteral("gone")));
         t.putProject(t.project("Kept", 1, QStringLiteral("G1")));
     },
     [](const FirestoreService& s) { return s.projectGroups().size() == 1 && s.regularProjects().size() == 2; },
     [](const ProjectsTabContent& c) {
         ASSERT_EQ(c.sections.size(), 2);
         EXPECT_EQ(rowIds(c.sections[0]), QStringList{"Lost"});
         EXPECT_EQ(rowIds(c.sections[1]), QStringList{"Kept"});
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProjectsTabTest, ::testing::ValuesIn(kTabCases),
                         [](const ::testing::TestParamInfo<TabCase>& row) {
                             // The row index is passed along with the name to form the test's
                             // name.
                             return paramName(row.index, row.param.name);
                         });

// Listing a project filed under a dead group rewrites nothing; moving it
// files it in the default folder for good.
TEST_F(ProjectListWorld, UnknownGroupIsListedUntouchedAndMovesAsDefault)
{
    putProject(project("Lost", 0, QStringLiteral("gone")));
    putProject(project("Other", 1));
    waitForProjects(2);
    auto m = model(ProjectListModel::kProjects);
    // Picked by id, so the test does not depend on the order in which the store lists the two.
    const Project lost = store().regularProjects().first().id == "Lost" ? store().regularProjects()[0]
                                                                        : store().regularProjects()[1];
    (void)m->projectsTab();
    // Building the tab must leave the stored group id as it was, even though the model files the
    // project under the default key.
    EXPECT_EQ(place("Lost").second, QStringLiteral("gone"));
    EXPECT_EQ(m->groupKey(lost), QStringLiteral("__default__"));
    // With number 0, "Lost" is already first in the default section.
    EXPECT_FALSE(m->reorderMenu(lost).canMoveUp);
    m->moveProject(lost, ProjectMoveDirection::down);
    // The two swap numbers, 0 with 1, and the same move clears the dead group id.
    waitFor([&] { return place("Lost").first == 1 && place("Lost").second.isEmpty(); }, "moved without a group");
    EXPECT_EQ(place("Other").first, 0);
}

struct RequestCase {
    QString name;
    // The tab the model is pinned to; std::nullopt lets it switch between projects and templates.
    std::optional<QString> fixed;
    // This flag and the next say which requests are raised before the model is asked to consume
    // them.
    bool project;
    bool templ;
    bool showsNewProject;
    bool showsNewTemplate;
    // True when the request must still be pending afterwards, left for a tab that may take it.
    bool projectLeftPending;
    bool templateLeftPending;
    QString endMode;
};

MK_PRINT_ROW_AS(RequestCase, name)

class MenuRequestTest : public ProjectListWorld, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(MenuRequestTest, TakesOnlyTheRequestsItsTabMay)
{
    const RequestCase& c = GetParam();
    MacNavModel nav;
    nav.setPendingNewProject(c.project);
    nav.setPendingNewTemplate(c.templ);
    auto m = model(c.fixed, &nav);
    // Taking a request clears its flag on the navigation model; one the pinned tab may not serve
    // keeps it, as the checks on `nav` show.
    m->consumeMacNavRequests();
    EXPECT_EQ(m->showingNewProject(), c.showsNewProject);
    EXPECT_EQ(m->templates().showingNewTemplate(), c.showsNewTemplate);
    EXPECT_EQ(nav.pendingNewProject(), c.projectLeftPending);
    EXPECT_EQ(nav.pendingNewTemplate(), c.templateLeftPending);
    EXPECT_EQ(m->viewMode(), c.endMode);
}

// For example, pinned projects with both requests raised opens the new project form and leaves the
// template request pending, while a free model opens both forms and finishes on templates.
const RequestCase kRequests[] = {
    {"pinned templates leaves a project request", QStringLiteral("templates"), true, false, false, false, true, false,
     "templates"},
    {"pinned templates takes a template request", QStringLiteral("templates"), false, true, false, true, false, false,
     "templates"},
    {"pinned projects takes a project request", QStringLiteral("projects"), true, true, true, false, false, true,
     "projects"},
    {"free takes both and ends on templates", std::nullopt, true, true, true, true, false, false, "templates"},
    {"free with nothing pending", std::nullopt, false, false, false, false, false, false, "projects"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MenuRequestTest, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<RequestCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

TEST_F(ProjectListWorld, TokenChangeTakesARequestRaisedLater)
{
    MacNavModel nav;
    auto m = model(std::nullopt, &nav);
    // Starts on the other tab, so that the switch to projects made by the request can be seen.
    m->setViewMode(ProjectListModel::kTemplates);
    // No consume call follows: raising the request is enough for a model that is already
    // listening.
    nav.requestNewProject();
    EXPECT_TRUE(m->showingNewProject());
    EXPECT_EQ(m->viewMode(), ProjectListModel::kProjects);
    EXPECT_FALSE(nav.pendingNewProject());
}

TEST(ShareManagementDestinationTest, AcceptsExactlyTheTwoRawValues)
{
    EXPECT_EQ(shareManagementDestination(QStringLiteral("projects")), ShareManagementDestination::projects);
    EXPECT_EQ(shareManagementDestination(QStringLiteral("templates")), ShareManagementDestination::templates);
    // The match is case-sensitive, so a capital letter gives no destination.
    EXPECT_FALSE(shareManagementDestination(QStringLiteral("Projects")).has_value());
}

} // namespace
} // namespace mk::test
