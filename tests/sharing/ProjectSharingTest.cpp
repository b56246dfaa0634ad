// Shared projects end to end: A shares a project, adds B, B works in it, A
// stops sharing, over one engine with the access rules on and the sharing
// functions registered; and what B and C cannot do as raw clients.
#include "SharingWorld.h"
#include "support/ParamNames.h"

#include "cloud/docdb/WriteBatch.h"
#include "cloud/functions/FunctionsServer.h"
#include "cloud/functions/HTTPSCallable.h"
#include "sharing/MembershipService.h"
#include "sharing/ProfileService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/UnshareService.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;

namespace {

// Drives sharing from start to finish: helpers plant personal records, the services or cloud
// functions move them, and the checks read the documents by path. A record lies under mk_users
// while personal and under mk_shared_projects while shared. There meta/info holds the owner and
// member ids, and each member also has a document under members and a reference among their own
// projects. The services are handed the user's local store, so tests call listen and wait with
// spinUntil until the planted records have arrived before they share or unshare.
class ProjectSharingTest : public SharingWorld {
protected:
    // Stores the project among the owner's own and returns the same values, so a test can pass the
    // copy to shareProject. The copy does not follow later changes: it stays unshared and without
    // members.
    Project personalProject(const QString& owner, const QString& id, const QString& name)
    {
        Project p;
        p.id = id;
        p.name = name;
        p.createdAt = cloud->clock().now();
        p.updatedAt = p.createdAt;
        put("mk_users/" + owner + "/projects/" + id, p.toFirestoreData());
        return p;
    }
    // Writes tasks with ids made of prefix and index, t0, t1 and so on. Two calls for the same
    // owner need different prefixes, or the second overwrites the first. An empty projectId makes
    // Inbox tasks.
    void putTasks(const QString& owner, const QString& projectId, int count, const QString& prefix = "t")
    {
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = 0; i < count; ++i) {
            MKTask t;
            t.id = prefix + QString::number(i);
            t.title = "Task " + QString::number(i);
            t.projectId = projectId;
            // The creator is deliberately not the owner: after sharing, the tests expect the
            // sharer's id here, so the move has to overwrite this value.
            t.createdBy = "someone";
            t.createdAt = cloud->clock().now();
            t.updatedAt = t.createdAt;
            batch.set(cloud->admin().document("mk_users/" + owner + "/tasks/" + t.id), t.toFirestoreData());
        }
        // commit answers with an error or nothing, so false means success. A failed ASSERT leaves
        // this helper alone, which is also why the helper returns void.
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    // Title and time stamps are filled in so that the store can list the note; an empty projectId
    // makes it an Inbox note.
    void putNote(const QString& owner, const QString& id, const QString& projectId)
    {
        MKNote n;
        n.id = id;
        n.title = "Note " + id;
        n.projectId = projectId;
        n.createdAt = cloud->clock().now();
        n.updatedAt = n.createdAt;
        put("mk_users/" + owner + "/notes/" + id, n.toFirestoreData());
    }
    // Returns a copy, so the result stays valid when a listener replaces the store's list. nullopt
    // means the project is not listed, which lets the call serve as a spinUntil condition.
    static std::optional<Project> projectIn(const FirestoreService& store, const QString& id)
    {
        for (const Project& p : store.projects())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // Calls the function through the user's own client, past the share service, so the server has
    // to judge the rights of that user by itself.
    functions::CallResult callAs(User& user, const QString& name, Map data)
    {
        return QCoro::waitFor(user.client->functions->httpsCallable(name).call(std::move(data)));
    }
    functions::CallResult addMember(User& owner, const QString& pid, const QString& member, bool viewOnly = false)
    {
        Map permissions = SharingPermissions::all().toFirestoreData();
        // Only the first of the four flags is set, which the tests use as view-only rights.
        if (viewOnly)
            permissions = SharingPermissions{true, false, false, false}.toFirestoreData();
        return callAs(owner, "addMember",
                      {{"projectId", pid},
                       {"memberId", member},
                       {"displayName", member},
                       {"email", member.toLower() + "@example.com"},
                       {"permissions", permissions}});
    }
    // Registers a handler that answers unavailable in place of the working one, which pushes
    // removeMember and leaveProject to their Firestore fallback. Nothing puts the old handler
    // back, so the function stays down for the rest of the test.
    void failRemoveMemberFunction()
    {
        cloud->functionsServer().registerHandler("removeMember",
                                                 [](functions::CallContext) -> QCoro::Task<functions::CallResult> {
                                                     co_return docdb::Error::unavailable("down");
                                                 });
    }
    // Writes through the user's own database client, so the access rules judge it as that user's.
    // The result holds an error or nothing: ASSERT_FALSE means accepted. Without merge the whole
    // document is replaced.
    docdb::Status rawSet(User& user, const QString& path, const Map& data, bool merge = false)
    {
        return QCoro::waitFor(
            user.client->database->document(path).set(data, merge ? docdb::SetOptions::merge() : docdb::SetOptions{}));
    }
    // Gives the stored ids in their stored order. A missing information document and a missing or
    // non-array memberIds all give an empty list, so emptiness alone does not tell these apart.
    QStringList memberIdsOf(const QString& pid)
    {
        QStringList out;
        if (auto info = stored("mk_shared_projects/" + pid + "/meta/info"))
            if (const docdb::Value* v = info->value("memberIds"); v && v->asArray())
                for (const auto& e : *v->asArray())
                    out << *e.asString();
        return out;
    }
};

TEST_F(ProjectSharingTest, ShareAddCompleteAndUnshareKeepsEveryTask)
{
    User& a = open("A");
    User& b = open("B");
    // The name is saved before sharing because the move is expected to stamp it on each task as
    // createdByName.
    run(a.share->parts().profile.saveDisplayName("Ada"));
    befriend("A", "B");
    listen(a);
    listen(b);
    const Project project = personalProject("A", "p1", "Garden");
    putTasks("A", "p1", 2);
    // A task of another project is planted to show that the move picks by project and does not
    // take everything A has.
    putTasks("A", "other", 1, "x");
    putNote("A", "n1", "p1");
    // The service works with the local store, so the listeners must have filled it first: two
    // tasks of p1 plus one of the other project make three, and there is one note.
    ASSERT_TRUE(spinUntil(
        [&] { return a.store->tasks().size() == 3 && a.store->notes().size() == 1 && projectIn(*a.store, "p1"); }));

    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    const auto moved = stored("mk_shared_projects/p1/tasks/t0");
    EXPECT_EQ(field(moved, "createdBy"), "A");
    EXPECT_EQ(field(moved, "createdByName"), "Ada");
    // The personal copy has to be gone, since sharing moves a record instead of copying it.
    EXPECT_FALSE(stored("mk_users/A/tasks/t0"));
    EXPECT_TRUE(stored("mk_users/A/tasks/x0")) << "a task of another project stays";
    EXPECT_EQ(field(stored("mk_shared_projects/p1/notes/n1"), "createdBy"), "A");
    EXPECT_FALSE(stored("mk_users/A/notes/n1"));
    EXPECT_EQ(field(stored("mk_shared_projects/p1/meta/info"), "ownerId"), "A");
    EXPECT_TRUE(stored("mk_shared_projects/p1/members/A"));
    // The shared flag reaches A's list through a listener, so it is waited for; the unshare below
    // starts from the project in that list.
    EXPECT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "p1");
        return p && p->isShared;
    }));

    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B"}));
    ASSERT_TRUE(spinUntil([&] { return projectIn(*b.store, "p1").has_value(); }));
    // B completes a task as a raw client may with its rights.
    ASSERT_FALSE(rawSet(b, "mk_shared_projects/p1/tasks/t0", {{"isCompleted", true}, {"completedBy", "B"}}, true));
    // Shared tasks are kept per project, apart from the user's own tasks, so this looks under p1
    // alone. It returns a copy because the list may change with the next delivery.
    auto sharedTask = [](const FirestoreService& store, const QString& id) -> std::optional<MKTask> {
        for (const MKTask& t : store.sharedProjectTasks().value("p1"))
            if (t.id == id)
                return t;
        return std::nullopt;
    };
    EXPECT_TRUE(spinUntil([&] {
        auto t = sharedTask(*a.store, "t0");
        return t && t->isCompleted;
    })) << "A sees B's completion";
    ASSERT_FALSE(rawSet(a, "mk_shared_projects/p1/tasks/t1", {{"title", "Water the roses"}}, true));
    EXPECT_TRUE(spinUntil([&] {
        auto t = sharedTask(*b.store, "t1");
        return t && t->title == "Water the roses";
    })) << "B sees A's edit";

    // Copied out of the store first, as the unshare itself changes the store's list.
    Project shared = *projectIn(*a.store, "p1");
    ASSERT_TRUE(run(a.share->parts().unshare.unshareProject(shared, *a.store)))
        << a.share->shareError().value_or("").toStdString();
    EXPECT_FALSE(stored("mk_shared_projects/p1/meta/info"));
    EXPECT_TRUE(idsIn("mk_shared_projects/p1/tasks").isEmpty());
    EXPECT_TRUE(idsIn("mk_shared_projects/p1/members").isEmpty());
    EXPECT_FALSE(stored("mk_users/B/projects/p1"));
    const auto back = stored("mk_users/A/tasks/t0");
    ASSERT_TRUE(back);
    EXPECT_EQ(field(back, "projectId"), "p1");
    // Authorship is dropped on the way home, yet the work done meanwhile is kept: the completion
    // set by B is checked in the next line.
    EXPECT_FALSE(back->contains("createdBy"));
    EXPECT_TRUE(*back->value("isCompleted")->asBool());
    EXPECT_TRUE(stored("mk_users/A/tasks/t1"));
    EXPECT_EQ(field(stored("mk_users/A/notes/n1"), "projectId"), "p1");
    const auto own = stored("mk_users/A/projects/p1");
    ASSERT_TRUE(own);
    // The project itself stays with A as an ordinary personal one: not shared and without an owner
    // id.
    EXPECT_FALSE(*own->value("isShared")->asBool());
    EXPECT_FALSE(own->contains("ownerId"));
    EXPECT_TRUE(spinUntil([&] { return !projectIn(*b.store, "p1"); }));
    EXPECT_FALSE(projectIn(*a.store, "p1")->isShared) << "the list is corrected at once";
    // Gives late listener deliveries time to arrive; a stale one that brought the shared flag back
    // would show in the check after it.
    settle();
    ASSERT_TRUE(projectIn(*a.store, "p1"));
    EXPECT_FALSE(projectIn(*a.store, "p1")->isShared) << "and stays so once the listeners deliver";
    EXPECT_TRUE(logged("unshareProject succeeded"));
}

// Many records cross several batches; every one arrives exactly once.
TEST_F(ProjectSharingTest, LargeProjectMovesWholeBothWays)
{
    User& a = open("A");
    listen(a);
    const Project project = personalProject("A", "big", "Big");
    // A full batch takes 245 records, as the failed-batch test below shows. So 246 tasks and 3
    // notes need two commits: 245 tasks, then the last task with the notes.
    putTasks("A", "big", 246);
    for (int i = 0; i < 3; ++i)
        putNote("A", "n" + QString::number(i), "big");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 246 && a.store->notes().size() == 3; }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    EXPECT_EQ(idsIn("mk_shared_projects/big/tasks").size(), 246);
    EXPECT_EQ(idsIn("mk_shared_projects/big/notes").size(), 3);
    EXPECT_TRUE(idsIn("mk_users/A/tasks").isEmpty());

    // A record no codec reads still comes home before the tree goes.
    put("mk_shared_projects/big/tasks/odd", {{"title", qint64(5)}});
    // The unshare starts from the project in A's list, so that copy has to carry the shared flag
    // first.
    ASSERT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "big");
        return p && p->isShared;
    }));
    ASSERT_TRUE(run(a.share->parts().unshare.unshareProject(*projectIn(*a.store, "big"), *a.store)));
    // The 246 moved tasks and the odd one make 247. The way home must therefore go by the
    // documents in the tree and not by the tasks the store could decode.
    EXPECT_EQ(idsIn("mk_users/A/tasks").size(), 247);
    EXPECT_EQ(idsIn("mk_users/A/notes").size(), 3);
    EXPECT_TRUE(idsIn("mk_shared_projects/big/tasks").isEmpty());
    EXPECT_FALSE(stored("mk_shared_projects/big/meta/info"));
}

// Sharing again resumes and keeps the members; someone else's tree under the
// same id is not taken over.
TEST_F(ProjectSharingTest, SharingAgainKeepsMembersAndAnotherOwnersTreeIsRefused)
{
    User& a = open("A");
    User& b = open("B");
    User& c = open("C");
    befriend("A", "B");
    listen(a);
    listen(c);
    const Project project = personalProject("A", "p1", "Garden");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    // project is still the first personal copy and knows nothing of B. The member list has to come
    // from the stored information, or this second share would drop B.
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B"}));

    // Personal projects are stored per user but shared trees by project id alone, so C's own p1
    // leads to the tree A already has.
    const Project theirs = personalProject("C", "p1", "Mine now");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*c.store, "p1").has_value(); }));
    EXPECT_FALSE(run(c.share->parts().projects.shareProject(theirs, *c.store)));
    EXPECT_EQ(c.share->shareError().value_or(""),
              "Failed to create shared project: Only the project owner can share it.");
    // The refusal must also leave the stored owner as it was.
    EXPECT_EQ(field(stored("mk_shared_projects/p1/meta/info"), "ownerId"), "A");
    EXPECT_TRUE(logged("shareProject meta/info Firestore write failed"));
    Q_UNUSED(b);
}

TEST_F(ProjectSharingTest, UnshareNeedsTheStoredOwnerNotTheCallersCopy)
{
    User& a = open("A");
    User& b = open("B");
    befriend("A", "B");
    listen(a);
    listen(b);
    const Project project = personalProject("A", "p1", "Garden");
    putTasks("A", "p1", 1);
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    ASSERT_TRUE(spinUntil([&] { return projectIn(*b.store, "p1").has_value(); }));

    // The copy has no owner id and claims amOwner, so a check of the caller's copy would let it
    // through. The refusal has to come from the stored information, and its message carries the
    // "Failed to unshare" prefix.
    Project forged = *projectIn(*b.store, "p1");
    forged.ownerId.reset();
    forged.amOwner = true;
    EXPECT_FALSE(run(b.share->parts().unshare.unshareProject(forged, *b.store)));
    EXPECT_EQ(b.share->shareError().value_or(""), "Failed to unshare: Only the owner can stop sharing.");
    // Neither the task nor the member list may have changed, so the refusal has to come before the
    // first record moves.
    EXPECT_TRUE(stored("mk_shared_projects/p1/tasks/t0"));
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B"}));

    // This copy names A as the owner, though amOwner is still true. It is refused with the bare
    // sentence, without the prefix of the case above.
    Project notOwned = forged;
    notOwned.ownerId = "A";
    EXPECT_FALSE(run(b.share->parts().unshare.unshareProject(notOwned, *b.store)));
    EXPECT_EQ(b.share->shareError().value_or(""), "Only the owner can stop sharing.");
}

TEST_F(ProjectSharingTest, MembershipByFunctionAndByFallback)
{
    User& a = open("A");
    User& b = open("B");
    open("C");
    befriend("A", "B");
    befriend("A", "C");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    // Adding a member twice succeeds and says so with alreadyMember, so a caller that lost the
    // first answer can simply call again.
    const auto again = addMember(a, "p1", "B");
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(*again->value("alreadyMember")->asBool());
    ASSERT_TRUE(addMember(a, "p1", "C").ok());

    // Through the function: a member cannot remove the owner or others.
    EXPECT_FALSE(run(b.share->parts().membership.removeMember("p1", "A")));
    // B and C are both members here, so the refusal rests on B not being the owner.
    EXPECT_FALSE(run(b.share->parts().membership.removeMember("p1", "C")));
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B", "C"}));
    ASSERT_TRUE(run(a.share->parts().membership.removeMember("p1", "C")));
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B"}));
    // Removal clears three places: the id in the information, the reference among C's own projects
    // and the member document.
    EXPECT_FALSE(stored("mk_users/C/projects/p1"));
    EXPECT_FALSE(stored("mk_shared_projects/p1/members/C"));

    // With the function down the client's own transaction does the same
    // under the rules, and never removes the owner.
    failRemoveMemberFunction();
    // Even the owner's own call cannot remove the owner. The same text appears as the user's error
    // and, after a longer prefix, in the log.
    EXPECT_FALSE(run(a.share->parts().membership.removeMember("p1", "A")));
    EXPECT_EQ(a.share->shareError().value_or(""), "Failed to remove member: The project owner cannot be removed");
    EXPECT_TRUE(logged(
        "removeMember Firestore fallback also failed: Failed to remove member: The project owner cannot be removed"));
    // Leaving has its own sentence for the owner, who is told to transfer ownership first.
    EXPECT_FALSE(run(a.share->parts().membership.leaveProject("p1")));
    EXPECT_EQ(a.share->shareError().value_or(""), "You must transfer ownership before leaving the project.");
    // Leaving ends in the same fallback as removing: this is the first removal to succeed with the
    // function down, and the log line checked below speaks of removeMember.
    ASSERT_TRUE(run(b.share->parts().membership.leaveProject("p1")));
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A"}));
    EXPECT_FALSE(stored("mk_users/B/projects/p1"));
    EXPECT_TRUE(logged("removeMember Firestore fallback succeeded"));
}

// B (a view-only member) and C (a friend of A, no member) as raw clients.
TEST_F(ProjectSharingTest, RawClientsAreRefusedWhatTheServiceRefuses)
{
    User& a = open("A");
    User& b = open("B");
    User& c = open("C");
    // D exists but is nobody's friend, which the last rows about friendship need.
    open("D");
    befriend("A", "B");
    befriend("A", "C");
    // B and C are friends as well, so when B fails to add C the reason cannot be a missing
    // friendship; what B lacks is ownership.
    befriend("B", "C");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    putTasks("A", "p1", 1);
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B", true).ok());
    // Kept for two uses: as the base of the altered writes in the table and for comparison at the
    // end.
    const auto infoBefore = stored("mk_shared_projects/p1/meta/info");

    // One attempt for each row. refused gives true when the backend turned the attempt away, and
    // name says which one got through when a check fails.
    struct Row {
        const char* name;
        std::function<bool()> refused;
    };
    // Requires the permissionDenied code, so a write that fails for another reason does not pass
    // as a refusal.
    auto denied = [](const docdb::Status& s) { return s && s->code == docdb::ErrorCode::permissionDenied; };
    // Starts from the real document and alters one field, so the write is otherwise complete and
    // its refusal is about that field.
    auto withInfo = [&](const char* key, docdb::Value v) {
        Map m = *infoBefore;
        m[key] = std::move(v);
        return m;
    };
    // The lambdas capture by reference and make their attempt only when the loop below calls them,
    // so the locals they use must still be alive then.
    const std::vector<Row> rows{
        {"C reads a task of a project it is no member of",
         [&] { return !QCoro::waitFor(c.client->database->document("mk_shared_projects/p1/tasks/t0").get()).ok(); }},
        {"B takes over the information",
         [&] { return denied(rawSet(b, "mk_shared_projects/p1/meta/info", withInfo("ownerId", "B"))); }},
        {"B adds C to the members",
         [&] {
             return denied(rawSet(b, "mk_shared_projects/p1/meta/info", withInfo("memberIds", Array{"A", "B", "C"})));
         }},
        {"B drops the owner",
         [&] { return denied(rawSet(b, "mk_shared_projects/p1/meta/info", withInfo("memberIds", Array{"B"}))); }},
        {"view-only B renames a task",
         [&] {
             return denied(rawSet(b, "mk_shared_projects/p1/tasks/t0", {{"title", "mine"}}, true));
         }},
        {"view-only B adds a task",
         [&] {
             return denied(rawSet(b, "mk_shared_projects/p1/tasks/new", {{"id", "new"}, {"title", "x"}}));
         }},
        {"B forges activity",
         [&] {
             return denied(rawSet(b, "mk_shared_projects/p1/activity/e1", {{"type", "taskAdded"}}));
         }},
        {"A writes a reference for non-friend D",
         [&] {
             return denied(rawSet(a, "mk_users/D/projects/p1", {{"id", "p1"}, {"name", "x"}, {"isShared", true}}));
         }},
        {"B removes the owner by function",
         [&] {
             return !callAs(b, "removeMember", {{"projectId", "p1"}, {"memberId", "A"}}).ok();
         }},
        {"C removes B by function",
         [&] {
             return !callAs(c, "removeMember", {{"projectId", "p1"}, {"memberId", "B"}}).ok();
         }},
        {"B adds C by function", [&] { return !addMember(b, "p1", "C").ok(); }},
        {"A adds non-friend D by function", [&] { return !addMember(a, "p1", "D").ok(); }},
    };
    // The rows run one after another against the same tree and must leave it untouched, or a later
    // row would start from changed data.
    for (const Row& row : rows)
        EXPECT_TRUE(row.refused()) << row.name;
    // Compares the whole document, so a write that was answered as refused but still landed in
    // part would be caught.
    EXPECT_EQ(stored("mk_shared_projects/p1/meta/info"), infoBefore);
    EXPECT_EQ(field(stored("mk_shared_projects/p1/tasks/t0"), "title"), "Task 0");
    EXPECT_FALSE(stored("mk_users/D/projects/p1"));
}

TEST_F(ProjectSharingTest, FunctionKeepsTheMemberLimit)
{
    User& a = open("A");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    // The owner counts towards the limit: A and F1 to F9 make 10 members, so each of these nine
    // must get in.
    for (int i = 1; i <= 9; ++i) {
        const QString id = "F" + QString::number(i);
        befriend("A", id);
        ASSERT_TRUE(addMember(a, "p1", id).ok()) << id.toStdString();
    }
    // F10 is made a friend first, so the refusal comes from the limit and not from a missing
    // friendship.
    befriend("A", "F10");
    EXPECT_FALSE(addMember(a, "p1", "F10").ok());
    EXPECT_EQ(memberIdsOf("p1").size(), 10);
}

// With the function down, the client's own transaction adds under the rules.
TEST_F(ProjectSharingTest, AddFallbackKeepsOwnerFriendshipAndLimit)
{
    User& a = open("A");
    User& b = open("B");
    listen(a);
    // Registered before the first add, so each addMemberToProject call in this test has to go
    // through the client's own transaction.
    cloud->functionsServer().registerHandler("addMember",
                                             [](functions::CallContext) -> QCoro::Task<functions::CallResult> {
                                                 co_return docdb::Error::unavailable("down");
                                             });
    const Project project = personalProject("A", "p1", "Garden");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    const SharingPermissions viewOnly{true, false, false, false};
    const QString fixedSentence =
        "Sharing could not finish because the recipient's project reference could not be created.";

    // A owns the project, so the missing friendship is what stops this add; the same person gets
    // in after befriend below.
    EXPECT_FALSE(run(a.share->parts().membership.addMemberToProject("p1", "B", "Bea", std::nullopt, viewOnly)))
        << "not a friend yet";
    // The user sees one fixed sentence here rather than the reason given by the backend.
    EXPECT_EQ(a.share->shareError().value_or(""), fixedSentence);
    EXPECT_FALSE(stored("mk_users/B/projects/p1"));
    befriend("A", "B");
    ASSERT_TRUE(
        run(a.share->parts().membership.addMemberToProject("p1", "B", "Bea", QString("b@example.com"), viewOnly)));
    // The function is tried a second time before the client falls back to its own transaction.
    EXPECT_TRUE(logged("addMember Cloud Function attempt 2 failed; falling back to Firestore"));
    EXPECT_TRUE(logged("addMember Firestore fallback succeeded"));
    const auto reference = stored("mk_users/B/projects/p1");
    ASSERT_TRUE(reference);
    EXPECT_EQ(field(reference, "name"), "Garden");
    // An exact count, so a field added to or dropped from the reference that the fallback writes
    // fails here and has to be considered.
    EXPECT_EQ(reference->size(), 15u);
    // The role is editor although view-only rights were passed: what a member may do is told by
    // the permissions, not by this field.
    EXPECT_EQ(field(stored("mk_shared_projects/p1/members/B"), "role"), "editor");
    EXPECT_TRUE(run(a.share->parts().membership.addMemberToProject("p1", "B", "Bea", std::nullopt, viewOnly)))
        << "already a member";
    // The repeated add answers true without listing B a second time.
    EXPECT_EQ(memberIdsOf("p1"), (QStringList{"A", "B"}));

    // A member is no owner: neither adding nor changing rights.
    befriend("B", "C");
    // B and C are friends by now, so only B's not being the owner stands in the way.
    EXPECT_FALSE(run(b.share->parts().membership.addMemberToProject("p1", "C", "Cy", std::nullopt, viewOnly)));
    EXPECT_FALSE(run(b.share->parts().membership.updateMemberPermissions("p1", "B", SharingPermissions::all())));
    EXPECT_EQ(b.share->shareError().value_or(""), "Only the project owner can change permissions");
    ASSERT_TRUE(run(a.share->parts().membership.updateMemberPermissions("p1", "B", SharingPermissions::all())));
    // The rights are also copied into B's own reference, so a change by the owner has to be
    // carried there as well.
    EXPECT_TRUE(*stored("mk_users/B/projects/p1")->value("myPermissions")->asMap()->value("canEdit")->asBool());

    // The limit: 10 when absent, else the stored one.
    for (int i = 3; i <= 10; ++i) {
        // A and B are members already, so the eight from F3 to F10 bring the project to exactly
        // 10.
        const QString id = "F" + QString::number(i);
        befriend("A", id);
        ASSERT_TRUE(run(a.share->parts().membership.addMemberToProject("p1", id, id, std::nullopt, viewOnly)))
            << id.toStdString();
    }
    befriend("A", "F11");
    befriend("A", "F12");
    // F11 would be the eleventh member, and no limit has been stored by the test yet, so the
    // default of 10 applies.
    EXPECT_FALSE(run(a.share->parts().membership.addMemberToProject("p1", "F11", "F11", std::nullopt, viewOnly)));
    Map info = *stored("mk_shared_projects/p1/meta/info");
    // Raising the stored limit to 12 leaves room for exactly two more, F11 and F12. The rest of
    // the information is written back as read, so the members are kept.
    info["memberLimit"] = qint64(12);
    put("mk_shared_projects/p1/meta/info", info);
    EXPECT_TRUE(run(a.share->parts().membership.addMemberToProject("p1", "F11", "F11", std::nullopt, viewOnly)));
    EXPECT_TRUE(run(a.share->parts().membership.addMemberToProject("p1", "F12", "F12", std::nullopt, viewOnly)));
    EXPECT_EQ(memberIdsOf("p1").size(), 12);
}

// The tear-down crosses batches too, and takes every event and member with it.
TEST_F(ProjectSharingTest, UnshareTearsDownManyEventsAndEveryMember)
{
    User& a = open("A");
    listen(a);
    befriend("A", "B");
    befriend("A", "C");
    const Project project = personalProject("A", "p1", "Garden");
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    ASSERT_TRUE(addMember(a, "p1", "C").ok());
    // The 600 events are planted in two commits, e0 to e299 and then e300 to e599.
    for (int start = 0; start < 600; start += 300) {
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = start; i < start + 300; ++i)
            batch.set(cloud->admin().document("mk_shared_projects/p1/activity/e" + QString::number(i)),
                      {{"type", "taskAdded"}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    // C dropped its own reference already; the tear-down must not trip on it.
    ASSERT_FALSE(QCoro::waitFor(cloud->admin().document("mk_users/C/projects/p1").deleteDocument()));

    ASSERT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "p1");
        return p && p->isShared;
    }));
    // Three members and 600 events have to go in this one call, and it must still answer true with
    // C's reference already missing.
    ASSERT_TRUE(run(a.share->parts().unshare.unshareProject(*projectIn(*a.store, "p1"), *a.store)));
    EXPECT_TRUE(idsIn("mk_shared_projects/p1/activity").isEmpty());
    EXPECT_TRUE(idsIn("mk_shared_projects/p1/members").isEmpty());
    // References lie outside the shared tree, among each member's own projects, so they have to be
    // removed one by one.
    EXPECT_FALSE(stored("mk_users/B/projects/p1"));
    EXPECT_FALSE(stored("mk_shared_projects/p1/meta/info"));
}

// A deleted account takes the projects it owns with it and leaves the ones
// it only belongs to.
TEST_F(ProjectSharingTest, AccountDeletionEndsSharesAndMemberships)
{
    User& a = open("A");
    User& b = open("B");
    befriend("A", "B");
    listen(a);
    listen(b);
    const Project mine = personalProject("A", "pa", "A's");
    const Project theirs = personalProject("B", "pb", "B's");
    // Each store needs its own owner's project before the shares start, and two listeners may
    // deliver in either order.
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "pa") && projectIn(*b.store, "pb"); }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(mine, *a.store)));
    ASSERT_TRUE(run(b.share->parts().projects.shareProject(theirs, *b.store)));
    // The roles are crossed on purpose: A owns pa and is a member of pb, so one deletion covers
    // both cases.
    ASSERT_TRUE(addMember(a, "pa", "B").ok());
    ASSERT_TRUE(addMember(b, "pb", "A").ok());
    ASSERT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "pa");
        return p && p->isShared;
    }));

    // No data is passed; the account to delete is that of the caller.
    ASSERT_TRUE(callAs(a, "deleteCurrentUserAccount", {}).ok());
    EXPECT_FALSE(stored("mk_shared_projects/pa/meta/info"));
    EXPECT_TRUE(idsIn("mk_shared_projects/pa/members").isEmpty());
    EXPECT_FALSE(stored("mk_users/B/projects/pa"));
    // pb loses A from its list and its member documents but stays with its owner B, whereas pa is
    // gone along with B's reference to it.
    EXPECT_EQ(memberIdsOf("pb"), (QStringList{"B"}));
    EXPECT_FALSE(stored("mk_shared_projects/pb/members/A"));
    EXPECT_TRUE(stored("mk_shared_projects/pb/members/B"));
}

// The shared Inbox comes back without a project for any of its records.
TEST_F(ProjectSharingTest, UnsharingTheInboxBringsRecordsBackProjectless)
{
    User& a = open("A");
    Project inbox;
    // The Inbox id is made of inbox_ and the owner's id. The shared state is planted by hand here,
    // so this test does not depend on sharePersonalInbox.
    inbox.id = "inbox_A";
    inbox.name = "Inbox";
    inbox.isPersonalInbox = true;
    inbox.isShared = true;
    inbox.ownerId = "A";
    inbox.memberIds = QStringList{"A"};
    // The record under A lets the store find an Inbox, and the same data as meta/info names A as
    // the owner of the tree.
    put("mk_users/A/projects/inbox_A", inbox.toFirestoreData());
    put("mk_shared_projects/inbox_A/meta/info", inbox.toFirestoreData());
    MKTask task;
    task.id = "t1";
    task.title = "Milk";
    // In the shared tree the Inbox records do carry a project id, and this is what has to be taken
    // off again on the way home.
    task.projectId = "inbox_A";
    task.createdBy = "A";
    put("mk_shared_projects/inbox_A/tasks/t1", task.toFirestoreData());
    MKNote note;
    note.id = "n1";
    note.title = "List";
    note.projectId = "inbox_A";
    put("mk_shared_projects/inbox_A/notes/n1", note.toFirestoreData());
    listen(a);
    ASSERT_TRUE(spinUntil([&] { return a.store->personalInboxProject().has_value(); }));

    ASSERT_TRUE(run(a.share->parts().unshare.unsharePersonalInbox(*a.store)))
        << a.share->shareError().value_or("").toStdString();
    const auto back = stored("mk_users/A/tasks/t1");
    ASSERT_TRUE(back);
    // The field must be absent: a task still naming inbox_A would point at a project record that
    // has just been deleted.
    EXPECT_FALSE(back->contains("projectId"));
    EXPECT_FALSE(back->contains("createdBy"));
    const auto noteBack = stored("mk_users/A/notes/n1");
    ASSERT_TRUE(noteBack);
    EXPECT_FALSE(noteBack->contains("projectId"));
    // An ordinary project stays behind as a personal one, but the Inbox record is removed and the
    // store stops listing it.
    EXPECT_FALSE(stored("mk_users/A/projects/inbox_A"));
    EXPECT_FALSE(a.store->personalInboxProject());
    EXPECT_FALSE(stored("mk_shared_projects/inbox_A/meta/info"));
    EXPECT_TRUE(logged("unsharePersonalInbox succeeded"));
}

// An Inbox record whose id names someone else is not the caller's to revert.
TEST_F(ProjectSharingTest, UnsharingAnotherUsersInboxIsRefused)
{
    User& a = open("A");
    Project inbox;
    // The record lies among A's own projects and is flagged as an Inbox, so the store does find
    // it. Only the id, which names B, shows that it is not A's to revert.
    inbox.id = "inbox_B";
    inbox.name = "Inbox";
    inbox.isPersonalInbox = true;
    put("mk_users/A/projects/inbox_B", inbox.toFirestoreData());
    listen(a);
    ASSERT_TRUE(spinUntil([&] { return a.store->personalInboxProject().has_value(); }));
    EXPECT_FALSE(run(a.share->parts().unshare.unsharePersonalInbox(*a.store)));
    EXPECT_EQ(a.share->shareError().value_or(""), "No shared inbox to revert.");
    // The record has to survive the refusal.
    EXPECT_TRUE(stored("mk_users/A/projects/inbox_B"));
}

// A failed last batch leaves its records personal and the project unshared;
// sharing again resumes the caller's own tree and moves the rest.
TEST_F(ProjectSharingTest, FailedBatchLosesNothingAndSharingAgainResumes)
{
    User& a = open("A");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    // These 246 tasks and one note fill two batches: 245 tasks in the first, then the last task
    // together with the note.
    putTasks("A", "p1", 246);
    putNote("A", "n0", "p1");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 246 && a.store->notes().size() == 1; }));
    // The fault is tied to the notes path, so the first batch goes through and the second, the one
    // holding the note, fails as a whole.
    faults->failNextCommit("mk_shared_projects/p1/notes", docdb::Error::unavailable("offline"));
    EXPECT_FALSE(run(a.share->parts().projects.shareProject(project, *a.store)));
    EXPECT_EQ(a.share->shareError().value_or(""), "Failed to share project: offline");
    EXPECT_TRUE(logged("shareProject final batch commit failed"));
    // 245 tasks moved and 1 stayed make the full 246, so each task is in one place.
    EXPECT_EQ(idsIn("mk_shared_projects/p1/tasks").size(), 245);
    EXPECT_EQ(idsIn("mk_users/A/tasks").size(), 1);
    EXPECT_TRUE(stored("mk_users/A/notes/n0"));
    EXPECT_FALSE(stored("mk_shared_projects/p1/notes/n0"));
    // The project must not be marked as shared while some of its records are still personal.
    EXPECT_FALSE(*stored("mk_users/A/projects/p1")->value("isShared")->asBool());

    // The second share reads the same store, so the 245 moved tasks have to disappear from its
    // list first; one task is left.
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 1; }));
    // The tree from the failed attempt exists already and belongs to A, so this call continues in
    // it and moves the last task and the note.
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    EXPECT_EQ(idsIn("mk_shared_projects/p1/tasks").size(), 246);
    EXPECT_TRUE(idsIn("mk_users/A/tasks").isEmpty());
    EXPECT_TRUE(stored("mk_shared_projects/p1/notes/n0"));
    EXPECT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "p1");
        return p && p->isShared;
    }));
}

// The Inbox goes shared with its project-less records only, and comes back
// whole, with a member added in between losing it again.
TEST_F(ProjectSharingTest, InboxSharesProjectlessRecordsAndComesBack)
{
    User& a = open("A");
    User& b = open("B");
    run(a.share->parts().profile.saveDisplayName("Ada"));
    befriend("A", "B");
    listen(a);
    // An empty project id marks Inbox records: i0 and i1 belong there, while p0 and n-p1 have a
    // project and must stay behind.
    putTasks("A", "", 2, "i");
    putTasks("A", "p1", 1, "p");
    putNote("A", "n-inbox", "");
    putNote("A", "n-p1", "p1");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 3 && a.store->notes().size() == 2; }));

    ASSERT_TRUE(run(a.share->parts().projects.sharePersonalInbox(*a.store)))
        << a.share->shareError().value_or("").toStdString();
    const auto moved = stored("mk_shared_projects/inbox_A/tasks/i0");
    // The tasks had no project of their own, so the move fills in the Inbox id, which the unshare
    // takes off again.
    EXPECT_EQ(field(moved, "projectId"), "inbox_A");
    EXPECT_EQ(field(moved, "createdBy"), "A");
    EXPECT_EQ(field(moved, "createdByName"), "Ada");
    EXPECT_EQ(field(stored("mk_shared_projects/inbox_A/notes/n-inbox"), "projectId"), "inbox_A");
    EXPECT_TRUE(stored("mk_users/A/tasks/p0")) << "a project's task stays";
    EXPECT_TRUE(stored("mk_users/A/notes/n-p1")) << "a project's note stays";
    EXPECT_FALSE(stored("mk_users/A/tasks/i0"));
    EXPECT_FALSE(stored("mk_users/A/notes/n-inbox"));
    const auto info = stored("mk_shared_projects/inbox_A/meta/info");
    EXPECT_EQ(field(info, "ownerId"), "A");
    EXPECT_EQ(memberIdsOf("inbox_A"), QStringList{"A"});
    EXPECT_TRUE(stored("mk_shared_projects/inbox_A/members/A"));
    // The personal record may arrive after the call has returned, so it is waited for before its
    // fields are read.
    ASSERT_TRUE(spinUntil([&] { return stored("mk_users/A/projects/inbox_A").has_value(); }));
    const auto record = stored("mk_users/A/projects/inbox_A");
    // The name is built from the display name saved at the start.
    EXPECT_EQ(field(record, "name"), "Ada's Inbox");
    EXPECT_EQ(field(record, "icon"), "tray.fill");
    EXPECT_EQ(field(record, "ownerId"), "A") << "filled in by the store";
    // The record names the owner but not the members; their list is kept in the shared
    // information.
    EXPECT_FALSE(record->contains("memberIds"));
    EXPECT_EQ(*record->value("sortOrder")->asInt(), -1);
    EXPECT_TRUE(*record->value("isPersonalInbox")->asBool());
    EXPECT_FALSE(*record->value("isSharedInbox")->asBool());
    ASSERT_TRUE(spinUntil([&] { return a.store->personalInboxProject().has_value(); }));

    // B joins after the Inbox was shared, so the unshare has a reference of another user to clear
    // as well.
    ASSERT_TRUE(addMember(a, "inbox_A", "B").ok());
    EXPECT_TRUE(stored("mk_users/B/projects/inbox_A"));
    ASSERT_TRUE(run(a.share->parts().unshare.unsharePersonalInbox(*a.store)))
        << a.share->shareError().value_or("").toStdString();
    EXPECT_FALSE(stored("mk_users/B/projects/inbox_A"));
    // Each record comes back under its old id and with no project, just as it was before it was
    // shared.
    for (const QString& path :
         {QString("mk_users/A/tasks/i0"), QString("mk_users/A/tasks/i1"), QString("mk_users/A/notes/n-inbox")}) {
        const auto back = stored(path);
        ASSERT_TRUE(back) << path.toStdString();
        EXPECT_FALSE(back->contains("projectId")) << path.toStdString();
    }
    // p0 was not part of the Inbox, so taking off project ids must not touch it.
    EXPECT_EQ(field(stored("mk_users/A/tasks/p0"), "projectId"), "p1");
    EXPECT_TRUE(idsIn("mk_shared_projects/inbox_A/tasks").isEmpty());
    (void)b;
}

// An empty Inbox still gets its tree and its record; sharing again resumes
// the caller's own tree with its members; a tree someone else planted under
// the caller's Inbox id is refused and nothing moves.
TEST_F(ProjectSharingTest, InboxShareCreatesResumesAndRefusesAPlantedTree)
{
    User& a = open("A");
    open("B");
    User& c = open("C");
    befriend("A", "B");
    listen(a);
    // There is nothing to move here, and still the tree and the member document of A must be
    // created.
    ASSERT_TRUE(run(a.share->parts().projects.sharePersonalInbox(*a.store)));
    EXPECT_TRUE(stored("mk_shared_projects/inbox_A/members/A"));
    EXPECT_TRUE(idsIn("mk_shared_projects/inbox_A/tasks").isEmpty());
    ASSERT_TRUE(addMember(a, "inbox_A", "B").ok());
    // The task is added after the first share, so the second one has something to move while it
    // has to keep B as a member.
    putTasks("A", "", 1, "late");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().projects.sharePersonalInbox(*a.store)));
    EXPECT_EQ(memberIdsOf("inbox_A"), (QStringList{"A", "B"})) << "sharing again keeps the members";
    EXPECT_TRUE(stored("mk_shared_projects/inbox_A/tasks/late0"));

    Map planted{{"id", "inbox_C"}, {"name", "mine"}, {"ownerId", "A"}, {"memberIds", Array{"A"}}};
    ASSERT_TRUE(rawSet(c, "mk_shared_projects/inbox_C/meta/info", planted)) << "C cannot plant a tree in A's name";
    // With C as its owner the same document is accepted, even under the id inbox_D. So D's own
    // share has to notice that the tree belongs to someone else.
    planted["ownerId"] = "C";
    planted["memberIds"] = Array{"C"};
    planted["members"] = Array{Map{{"userId", "C"}}};
    ASSERT_FALSE(rawSet(c, "mk_shared_projects/inbox_D/meta/info", planted));
    User& d = open("D");
    listen(d);
    // D has one Inbox task, so the checks below can tell whether something moved before the
    // refusal.
    putTasks("D", "", 1, "d");
    ASSERT_TRUE(spinUntil([&] { return d.store->tasks().size() == 1; }));
    EXPECT_FALSE(run(d.share->parts().projects.sharePersonalInbox(*d.store)));
    EXPECT_EQ(d.share->shareError().value_or(""),
              "Failed to create shared inbox: Only the project owner can share it.");
    EXPECT_TRUE(logged("sharePersonalInbox meta/info Firestore write failed"));
    EXPECT_TRUE(stored("mk_users/D/tasks/d0"));
    // D gets no Inbox record either, so the store does not show an Inbox that was never shared.
    EXPECT_FALSE(stored("mk_users/D/projects/inbox_D"));
}

// A tree whose information is gone still comes home whole: the owner puts
// an owner-only information back, moves the records, and the tear-down
// removes it again with the member's reference. The rules stay as they are:
// a stranger still reads nothing there.
TEST_F(ProjectSharingTest, UnsharingATreeWhoseInformationIsGone)
{
    User& a = open("A");
    User& c = open("C");
    befriend("A", "B");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    putTasks("A", "p1", 3);
    putNote("A", "n1", "p1");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 3 && a.store->notes().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
    ASSERT_TRUE(addMember(a, "p1", "B").ok());
    // Deleted through the admin client, which leaves the tasks, notes and member documents in the
    // tree without their information.
    ASSERT_FALSE(QCoro::waitFor(cloud->admin().document("mk_shared_projects/p1/meta/info").deleteDocument()));
    EXPECT_TRUE(QCoro::waitFor(c.client->database->collection("mk_shared_projects/p1/tasks").get()).status())
        << "nobody reads a tree without its information";

    // A's own project record still says shared, and this copy is what the unshare starts from.
    ASSERT_TRUE(spinUntil([&] {
        auto p = projectIn(*a.store, "p1");
        return p && p->isShared;
    }));
    ASSERT_TRUE(run(a.share->parts().unshare.unshareProject(*projectIn(*a.store, "p1"), *a.store)))
        << a.share->shareError().value_or("").toStdString();
    EXPECT_EQ(idsIn("mk_users/A/tasks").size(), 3);
    EXPECT_TRUE(stored("mk_users/A/notes/n1"));
    // The stored member list went with the information, so the tear-down cannot rely on that list
    // alone to find B's reference.
    EXPECT_FALSE(stored("mk_users/B/projects/p1"));
    // The information put back for the move must not be left over once the tree is empty.
    EXPECT_FALSE(stored("mk_shared_projects/p1/meta/info"));
    EXPECT_TRUE(idsIn("mk_shared_projects/p1/members").isEmpty());
    EXPECT_FALSE(*stored("mk_users/A/projects/p1")->value("isShared")->asBool());
}

TEST_F(ProjectSharingTest, SignedOutSharesNothing)
{
    User& a = open("A");
    listen(a);
    ShareService& out = signedOutService();
    // An earlier message is set to show that the signed-out call returns false and leaves the
    // error alone, neither clearing nor replacing it.
    out.setShareError(QString("earlier"));
    Project p;
    p.id = "p1";
    p.name = "x";
    EXPECT_FALSE(run(out.parts().projects.shareProject(p, *a.store)));
    EXPECT_EQ(out.shareError().value_or(""), "earlier");
    EXPECT_FALSE(stored("mk_shared_projects/p1/meta/info"));
}

// A share or an unshare commits batch after batch; the user signing out or
// closing the window drops the service while one is committing. The
// operation then ends, answering false, and every record is in exactly one
// of the two places.
struct InterruptedMove {
    const char* name;
    // True for a row that interrupts unshareProject, where the test first shares the project in
    // full; false for one that interrupts shareProject.
    bool unshare;
    // Where the commit that is held writes.
    const char* held;
};

MK_PRINT_ROW_AS(InterruptedMove, name)

class InterruptedMoveTest : public ProjectSharingTest, public testing::WithParamInterface<InterruptedMove> {
protected:
    // Shared between the test and the running operation. result starts as true, the opposite of
    // what is expected, so a result that was never assigned cannot pass.
    struct Outcome {
        bool done = false;
        bool result = true;
    };
    // A QCoro task starts at once, so calling this runs the operation up to its first real wait
    // and then returns to the test. The shared pointer keeps outcome alive for the coroutine, and
    // done is set last so that result is ready when done is seen.
    static QCoro::Task<> drive(QCoro::Task<bool> operation, std::shared_ptr<Outcome> outcome)
    {
        outcome->result = co_await std::move(operation);
        outcome->done = true;
    }
    // The ids held in either place, and those held in both.
    std::pair<QSet<QString>, QSet<QString>> placed(const QString& kind)
    {
        const QStringList shared = idsIn("mk_shared_projects/p1/" + kind);
        const QStringList own = idsIn("mk_users/A/" + kind);
        const QSet<QString> sharedSet(shared.cbegin(), shared.cend());
        const QSet<QString> ownSet(own.cbegin(), own.cend());
        // The union shows that nothing is lost and the intersection that nothing is kept twice.
        // Both are needed, since a lost record would not show in the second nor a doubled one in
        // the first.
        return {sharedSet + ownSet, sharedSet & ownSet};
    }
};

TEST_P(InterruptedMoveTest, TheServiceGoingMidwayEndsTheMoveAndLosesNothing)
{
    const InterruptedMove& c = GetParam();
    User& a = open("A");
    listen(a);
    const Project project = personalProject("A", "p1", "Garden");
    // As above, 246 tasks and a note make one full batch of 245 and a last one with the remaining
    // task and the note, so a move can be caught at either.
    putTasks("A", "p1", 246);
    putNote("A", "n0", "p1");
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 246 && a.store->notes().size() == 1; }));
    // An unshare needs a fully shared project to start from. This happens before the hold is set,
    // so the preparing share runs undisturbed, and it leaves A's own collections empty.
    if (c.unshare) {
        ASSERT_TRUE(run(a.share->parts().projects.shareProject(project, *a.store)));
        ASSERT_TRUE(spinUntil([&] {
            auto p = projectIn(*a.store, "p1");
            return p && p->isShared;
        }));
    }

    // From here on, commits that write under this path land but do not answer until they are
    // released.
    faults->holdCompletions(c.held);
    auto outcome = std::make_shared<Outcome>();
    // Started with drive and not with run, which would wait for the end while the commit is held.
    // The test needs control back in the middle of the move.
    drive(c.unshare ? a.share->parts().unshare.unshareProject(*projectIn(*a.store, "p1"), *a.store)
                    : a.share->parts().projects.shareProject(project, *a.store),
          outcome);
    // The held batch has landed; its commit has not answered yet.
    ASSERT_TRUE(spinUntil([&] { return !idsIn(c.held).isEmpty(); }));
    ASSERT_FALSE(outcome->done);
    // The order matters: the service goes while its operation still waits for the commit, and only
    // then is the answer let through. The operation has to wake up, find the service gone and end
    // with false.
    a.share.reset();
    faults->releaseCompletions(c.held);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->result);

    const auto [tasks, doubledTasks] = placed("tasks");
    const auto [notes, doubledNotes] = placed("notes");
    // 246 tasks must be found whichever batch was interrupted, with the share or unshare left half
    // done between the two places.
    EXPECT_EQ(tasks.size(), 246);
    EXPECT_TRUE(doubledTasks.isEmpty());
    EXPECT_EQ(notes.size(), 1);
    EXPECT_TRUE(doubledNotes.isEmpty());
}

// The held path picks the batch. Tasks are written from the first, full batch on, while the note
// goes with the last one. A share writes into the shared tree and an unshare into A's own
// collections, so the paths differ by direction.
INSTANTIATE_TEST_SUITE_P(Moves, InterruptedMoveTest,
                         ::testing::Values(InterruptedMove{"ShareAtAFullBatch", false, "mk_shared_projects/p1/tasks"},
                                           InterruptedMove{"ShareAtTheLastBatch", false, "mk_shared_projects/p1/notes"},
                                           InterruptedMove{"UnshareAtAFullBatch", true, "mk_users/A/tasks"},
                                           InterruptedMove{"UnshareAtTheLastBatch", true, "mk_users/A/notes"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
