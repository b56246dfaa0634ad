/*
 * Stages project-list tests: the helpers write documents for projects, groups, templates, tasks
 * and shared inboxes, and the tests then drive a ProjectListModel built on Alice's services. The
 * put helpers do not wait for her listener, so a test writes its fixtures and then calls
 * waitForProjects or waitFor before it relies on the store's lists. Results can be read in two
 * places: store() shows what the listener delivered, while place() reads the stored document.
 */
#pragma once

#include "models/ProjectGroup.h"
#include "models/TemplateGroup.h"
#include "sharing/SharingWorld.h"
#include "store/Records.h"
#include "support/ComponentFakes.h"
#include "ui/projects/ProjectListModel.h"
#include "ui/projects/TemplatesTabModel.h"

namespace mk::test {

// Alice signed in over the embedded database with the access rules on, her
// store listening and the real sharing service; Bob and Carol are her
// friends. Fixtures write as administrator and wait for Alice's store.
class ProjectListWorld : public SharingWorld {
protected:
    void SetUp() override
    {
        SharingWorld::SetUp();
        for (const char* uid : {"bob", "carol"})
            put(QStringLiteral("mk_users/%1/profile/settings").arg(uid),
                {{"displayName", QString::fromLatin1(uid)}, {"allowNewFriends", true}});
        alice = &open(QStringLiteral("alice"));
        listen(*alice);
    }

    // Dereferences alice, so it may be called only after SetUp has run.
    FirestoreService& store() { return *alice->store; }

    // The model borrows raw pointers to Alice's services and the clock, so it must be destroyed
    // before the fixture is. Tests keep it in a local variable, which ensures that order.
    std::unique_ptr<ProjectListModel> model(std::optional<QString> mode = std::nullopt, MacNavModel* nav = nullptr)
    {
        return std::make_unique<ProjectListModel>(ProjectListModel::Services{alice->store.get(), alice->share.get(),
                                                                             nav, alice->settings.get(),
                                                                             &cloud->clock()},
                                                  std::move(mode));
    }

    Timestamp now() const { return cloud->clock().now(); }

    // The id doubles as the name, so a test that looks for an edit sets a different name. Alice is
    // the owner until the caller overwrites ownerId.
    Project project(const QString& id, qint64 sortOrder, std::optional<QString> groupId = std::nullopt)
    {
        Project p = makeProject(id, id, sortOrder, now());
        p.groupId = std::move(groupId);
        p.ownerId = QStringLiteral("alice");
        return p;
    }
    // The path comes from p.id, so putting the same id again writes the same document; tests use
    // this to stage an edit made elsewhere.
    void putProject(const Project& p) { put("mk_users/alice/projects/" + p.id, p.toFirestoreData()); }
    void putGroup(const QString& id, qint64 sortOrder)
    {
        put("mk_users/alice/projectGroups/" + id, ProjectGroup{id, id, sortOrder, now(), now()}.toFirestoreData());
    }
    void putTemplateGroup(const QString& id, qint64 sortOrder)
    {
        put("mk_users/alice/templateGroups/" + id, TemplateGroup{id, id, sortOrder, now(), now()}.toFirestoreData());
    }
    void putTemplate(const QString& id, qint64 sortOrder, std::optional<QString> groupId = std::nullopt)
    {
        TaskTemplate t = makeTemplate(id, id, sortOrder, now());
        t.groupId = std::move(groupId);
        put("mk_users/alice/templates/" + id, t.toFirestoreData());
    }
    // The path must end with a slash because the id is appended directly to it.
    void putTask(const QString& path, const QString& id, std::optional<QString> projectId, bool completed = false)
    {
        MKTask t = makeTask(id, id, now());
        t.projectId = std::move(projectId);
        t.isCompleted = completed;
        put(path + id, t.toFirestoreData());
    }
    // A friend's shared Inbox in Alice's list, with `open` open tasks.
    void putSharedInbox(const QString& id, int open, bool hidden)
    {
        auto member = [](const char* uid, bool owner) {
            SharedProjectMember m;
            m.userId = QString::fromLatin1(uid);
            m.displayName = m.userId;
            m.permissions = SharingPermissions::all();
            m.isOwner = owner;
            return docdb::Value(m.toFirestoreData());
        };
        // A shared inbox needs two records: the shared one with its members here, and the entry in
        // Alice's own project list below.
        put("mk_shared_projects/" + id + "/meta/info",
            {{"ownerId", "bob"},
             {"memberIds", docdb::Array{"bob", "alice"}},
             {"members", docdb::Array{member("bob", true), member("alice", false)}},
             {"memberLimit", 10}});
        Project p = makeProject(id, id, 0, now());
        p.isShared = true;
        p.isSharedInbox = true;
        p.hideFromToday = hidden;
        p.ownerId = QStringLiteral("bob");
        p.memberIds = QStringList{QStringLiteral("bob"), QStringLiteral("alice")};
        put("mk_users/alice/projects/" + id, p.toFirestoreData());
        // Task ids are the inbox id plus a counter: "box" with open = 2 gives box0 and box1, and 0
        // writes no task.
        for (int i = 0; i < open; ++i)
            putTask("mk_shared_projects/" + id + "/tasks/", id + QString::number(i), id);
    }

    template <typename Predicate>
    void waitFor(Predicate done, const char* what)
    {
        // A fatal assertion returns only from this function, so after a timeout the calling test
        // carries on; the text in what tells which wait failed.
        ASSERT_TRUE(spinUntil(done)) << what;
    }
    void waitForProjects(qsizetype n)
    {
        // The count must match exactly, so n has to include the regular projects put earlier in
        // the same test.
        waitFor([&] { return store().regularProjects().size() == n; }, "projects");
    }

    // Stored sortOrder and groupId of Alice's project.
    std::pair<qint64, QString> place(const QString& id)
    {
        const auto data = stored("mk_users/alice/projects/" + id);
        const docdb::Value* order = data ? data->value(QStringLiteral("sortOrder")) : nullptr;
        // A missing document, or a sortOrder that is absent or not an integer, gives -1, which no
        // fixture uses as a position.
        return {order && order->asInt() ? *order->asInt() : -1, field(data, "groupId")};
    }

    User* alice = nullptr;
};

} // namespace mk::test
