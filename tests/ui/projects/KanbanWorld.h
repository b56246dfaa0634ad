/*
 * Gives kanban tests a prompt presenter that answers by itself and a fixture that fills the
 * embedded database. Tests write projects and tasks as stored records, wait until a store has
 * received them, and then build a board model over that store. Results can be read from two sides:
 * the model's columns and cards, or the stored record itself. Writing does not wait for delivery,
 * so a wait belongs between a write and a check on the store.
 */
#pragma once

#include "ProjectListWorld.h"
#include "ui/components/AlertPresenter.h"
#include "ui/projects/KanbanBoardModel.h"
#include "ui/projects/KanbanColumnNames.h"
#include "ui/projects/KanbanStore.h"

#include <algorithm>
#include <functional>

namespace mk::test {

// Answers each prompt at once with a button and a text the test chose, and
// keeps what was asked.
class AnsweringPromptPresenter final : public AlertPresenter {
public:
    QList<PromptRequest> prompts;
    int button = 0;
    QString text;
    void showAlert(const AlertRequest&) override {}
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        prompts.append(request);
        // The answer is given before showPrompt returns, so button and text must be set before the
        // tested code asks its question.
        done(button, text);
    }
};

// Alice's board over the embedded database with the access rules on: her
// own project "p1", and for sharing a project "sp" she owns with Bob as a
// member whose rights each test chooses.
class KanbanWorld : public ProjectListWorld {
protected:
    // Returns the record it wrote without waiting for it; call waitForBoard before relying on the
    // store knowing the project.
    Project board(const QString& id, const QStringList& columns)
    {
        Project p = project(id, 0);
        p.kanbanColumns = columns;
        putProject(p);
        return p;
    }
    void waitForBoard(const QString& id)
    {
        waitFor(
            [&] {
                return std::any_of(store().projects().cbegin(), store().projects().cend(),
                                   [&](const Project& p) { return p.id == id; });
            },
            "project");
    }

    // A column of std::nullopt leaves the task with no column at all, which differs from naming
    // one.
    MKTask task(const QString& id, const QString& projectId, std::optional<QString> column, qint64 sortOrder = 0,
                bool completed = false)
    {
        MKTask t = makeTask(id, id, now());
        t.projectId = projectId;
        t.kanbanColumn = std::move(column);
        t.sortOrder = sortOrder;
        t.isCompleted = completed;
        if (completed)
            t.completedAt = now();
        return t;
    }
    void putOwn(const MKTask& t) { put("mk_users/alice/tasks/" + t.id, t.toFirestoreData()); }
    void waitForTasks(FirestoreService& s, const QString& projectId, qsizetype n)
    {
        // The match is exact, so n is the project's whole number of tasks in that store, not just
        // those added last.
        waitFor([&] { return s.tasksForProject(projectId).size() == n; }, "tasks");
    }

    std::unique_ptr<KanbanBoardModel> model(FirestoreService& s, const QString& projectId)
    {
        // The board's door lives as long as the board: it is the board's child.
        auto* door = new FirestoreKanbanStore(s);
        auto board = std::make_unique<KanbanBoardModel>(KanbanBoardModel::Services{door, &cloud->clock()}, projectId);
        // Qt deletes children in the base QObject destructor, so the door still exists while the
        // model's own destructor runs.
        door->setParent(board.get());
        return board;
    }

    // "sp", owned by Alice, with Bob as a member holding `bobRights`; its
    // tasks are given; Bob's store listens.
    User& shareWithBob(const SharingPermissions& bobRights, const QList<MKTask>& tasks, const QStringList& columns)
    {
        auto member = [](const char* uid, bool owner, SharingPermissions rights) {
            SharedProjectMember m;
            m.userId = QString::fromLatin1(uid);
            m.displayName = m.userId;
            m.permissions = rights;
            m.isOwner = owner;
            return docdb::Value(m.toFirestoreData());
        };
        // Membership is written twice, as plain ids and as full member records with rights; the
        // two lists name the same people.
        put("mk_shared_projects/sp/meta/info",
            {{"ownerId", "alice"},
             {"memberIds", docdb::Array{"alice", "bob"}},
             {"members",
              docdb::Array{member("alice", true, SharingPermissions::all()), member("bob", false, bobRights)}},
             {"memberLimit", 10}});
        Project p = makeProject("sp", "Shared", 0, now());
        p.isShared = true;
        p.ownerId = QStringLiteral("alice");
        p.memberIds = QStringList{QStringLiteral("alice"), QStringLiteral("bob")};
        p.kanbanColumns = columns;
        // Alice and Bob each get their own copy of the same project record, while the tasks are
        // stored once under the shared project.
        put("mk_users/alice/projects/sp", p.toFirestoreData());
        put("mk_users/bob/projects/sp", p.toFirestoreData());
        for (const MKTask& t : tasks)
            put("mk_shared_projects/sp/tasks/" + t.id, t.toFirestoreData());
        User& bob = open(QStringLiteral("bob"));
        listen(bob);
        // Tasks and rights are both awaited: acting on the tasks before Bob's rights are resolved
        // would not test bobRights.
        waitFor(
            [&] {
                return bob.store->tasksForProject(QStringLiteral("sp")).size() == tasks.size() &&
                       bob.store->resolvedSharedPermissions(p).has_value();
            },
            "Bob's shared board");
        return bob;
    }

    static QStringList ids(const QList<MKTask>& tasks) { return idsOf(tasks); }
    static QStringList cardIds(const KanbanBoardModel& m, const QString& key) { return idsOf(m.tasksForColumn(key)); }
    static QStringList keysOf(const KanbanBoardModel& m)
    {
        QStringList out;
        for (const KanbanBoardColumn& c : m.columns())
            out << c.key;
        return out;
    }
    std::optional<QString> storedColumn(const QString& path)
    {
        const auto data = stored(path);
        // A missing record and a record without the field both give std::nullopt; use stored() to
        // tell them apart.
        if (!data || !data->value(QStringLiteral("kanbanColumn")))
            return std::nullopt;
        return field(data, "kanbanColumn");
    }
    QStringList storedColumns(const QString& path)
    {
        const auto data = stored(path);
        // A record that Project::from rejects yields the columns of a default Project, while a
        // missing record yields an empty list.
        return data ? Project::from(*data).value_or(Project{}).kanbanColumns : QStringList{};
    }
};

} // namespace mk::test
