#pragma once

// A share or unshare stopped between its batches, as the app killed there
// leaves it: the stop, and a user's records to move.
#include "sharing/SharingWorld.h"

#include "cloud/docdb/WriteBatch.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/UnshareService.h"

namespace mk::test {

// The app stopping mid-move: the write after `kept` writes touching `path`
// never lands, and nothing after it runs, until the relaunch disarms it.
class StopAfterWrites final : public docdb::FaultHooks {
public:
    StopAfterWrites(const QString& path, int kept) : m_path(docdb::ResourcePath::parse(path)), m_left(kept) {}
    std::optional<docdb::Error> takeCommitFault(const std::vector<docdb::Mutation>& mutations) override
    {
        if (m_stopped)
            return docdb::Error::unavailable("stopped");
        for (const docdb::Mutation& m : mutations)
            if (m_path.isPrefixOf(m.path) || m_path == m.path) {
                if (m_left-- > 0)
                    return std::nullopt;
                m_stopped = true;
                return docdb::Error::unavailable("stopped");
            }
        return std::nullopt;
    }
    std::optional<docdb::Error> takeGetFault(const docdb::ResourcePath&) override { return std::nullopt; }
    std::optional<docdb::Error> takeListenFault(const docdb::ResourcePath&) override { return std::nullopt; }
    bool takeTransactionRetry() override { return false; }
    bool isArmed() const override { return true; }
    bool holdCompletion(const std::vector<docdb::Mutation>&, std::function<void()>) override { return false; }
    bool stopped() const { return m_stopped; }

private:
    docdb::ResourcePath m_path;
    int m_left;
    bool m_stopped = false;
};

enum class Move { shareProject, unshareProject, shareInbox, unshareInbox };

struct Cut {
    const char* name;
    // Where the stop lands: after `kept` writes touching `path`.
    const char* path;
    int kept;
};

// 740 tasks go in four batches (245, 245, 245, then the rest with the note).
inline constexpr int kCutTasks = 740;

class CutMoveWorld : public SharingWorld {
protected:
    static constexpr int kTasks = kCutTasks;
    // The user's project "Garden" (p1), or the Inbox, with its records, and
    // the never-shared p2 with one task; the move runs until the stop.
    void cutShort(User& a, Move move, Cut cut)
    {
        const bool inbox = move == Move::shareInbox || move == Move::unshareInbox;
        const bool sharing = move == Move::shareProject || move == Move::shareInbox;
        const QString treeId = inbox ? "inbox_A" : "p1";
        Project project;
        project.id = "p1";
        project.name = "Garden";
        project.createdAt = cloud->clock().now();
        project.updatedAt = project.createdAt;
        if (!inbox)
            put("mk_users/A/projects/p1", project.toFirestoreData());
        // A project that was never shared stays as it is.
        Project untouched = project;
        untouched.id = "p2";
        put("mk_users/A/projects/p2", untouched.toFirestoreData());
        putRecords(inbox ? QString() : QStringLiteral("p1"));
        listen(a);
        ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == kTasks + 1; }));
        if (!sharing) {
            ASSERT_TRUE(inbox ? run(a.share->parts().projects.sharePersonalInbox(*a.store))
                              : run(a.share->parts().projects.shareProject(project, *a.store)));
            ASSERT_TRUE(spinUntil([&] {
                const auto p = projectIn(*a.store, treeId);
                return p && p->isShared && a.store->sharedProjectTasks().value(treeId).size() == kTasks;
            }));
        }

        auto stop = std::make_shared<StopAfterWrites>(cut.path, cut.kept);
        cloud->engine()->setFaultHooks(stop);
        // Whether the call reports the stop depends on where it lands
        // (the last record write is the store's own); the stop is what
        // counts.
        if (move == Move::shareProject)
            run(a.share->parts().projects.shareProject(project, *a.store));
        else if (move == Move::shareInbox)
            run(a.share->parts().projects.sharePersonalInbox(*a.store));
        else if (move == Move::unshareProject)
            run(a.share->parts().unshare.unshareProject(*projectIn(*a.store, "p1"), *a.store));
        else
            run(a.share->parts().unshare.unsharePersonalInbox(*a.store));
        settle();
        ASSERT_TRUE(stop->stopped());
    }

    void putRecords(const QString& projectId)
    {
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = 0; i < kTasks; ++i) {
            MKTask t;
            t.id = "t" + QString::number(i);
            t.title = "Task " + QString::number(i);
            if (!projectId.isEmpty())
                t.projectId = projectId;
            // Due now: Today, the badge and the calendar list every one.
            t.dueDate = cloud->clock().now();
            t.createdAt = cloud->clock().now();
            t.updatedAt = t.createdAt;
            batch.set(cloud->admin().document("mk_users/A/tasks/" + t.id), t.toFirestoreData());
        }
        MKTask other;
        other.id = "elsewhere";
        other.title = "Another project's task";
        other.projectId = "p2";
        other.createdAt = cloud->clock().now();
        other.updatedAt = other.createdAt;
        batch.set(cloud->admin().document("mk_users/A/tasks/elsewhere"), other.toFirestoreData());
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
        MKNote n;
        n.id = "n0";
        n.title = "Note";
        if (!projectId.isEmpty())
            n.projectId = projectId;
        n.createdAt = cloud->clock().now();
        n.updatedAt = n.createdAt;
        put("mk_users/A/notes/n0", n.toFirestoreData());
    }
    static std::optional<Project> projectIn(const FirestoreService& store, const QString& id)
    {
        for (const Project& p : store.projects())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // The ids the user's screens have for the moved records: the project's
    // shared list, or the user's own tasks of the project (none: the Inbox).
    static QStringList shownIds(const FirestoreService& store, const QString& sharedId,
                                const std::optional<QString>& ownProjectId, bool shared)
    {
        QStringList ids;
        if (shared)
            for (const MKTask& t : store.sharedProjectTasks().value(sharedId))
                ids << t.id;
        else
            for (const MKTask& t : store.tasks())
                if (t.projectId.value_or(QString()) == ownProjectId.value_or(QString()))
                    ids << t.id;
        ids.sort();
        return ids;
    }
    static QStringList allIds()
    {
        QStringList ids;
        for (int i = 0; i < kTasks; ++i)
            ids << "t" + QString::number(i);
        ids.sort();
        return ids;
    }
};

} // namespace mk::test
