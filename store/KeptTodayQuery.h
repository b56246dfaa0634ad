#pragma once

#include "store/TodayQuery.h"

#include <QMap>
#include <QObject>
#include <QSet>

namespace mk {

class ProjectStore;
class TaskLists;
class TaskListsPublisher;

// The store's own Today query, kept current from the task lists' change sets
// whether or not a Today screen shows: a screen that opens finds it as the
// last change left it, and builds nothing when it asks for what the query
// already holds. It follows the own list by the ids each emission names and
// the places it moved, the shared lists by what differs from the lists it
// last took, and the projects by the parts the query reads of them (hidden
// from Today or the Inbox, Inbox projects). What it cannot follow (a list
// replaced whole, another set of shared projects, other project parts)
// drops the query, to be built afresh when next asked for. Each change is
// applied over sources none of whose other changes are still untaken: the
// own list's changes heard so far go in with a shared list's change, never
// before it (apply()).
class KeptTodayQuery : public QObject {
    Q_OBJECT
public:
    KeptTodayQuery(const TaskLists& lists, const TaskListsPublisher& publisher, const ProjectStore& projects,
                   QObject* parent = nullptr);
    ~KeptTodayQuery() override;

    // The query over `params` with the projects' parts as they are now: the
    // one followed when it is over the same, else one built afresh.
    const TodayQuery& query(TodayQuery::Params params);
    // The query as it stands, followed or not.
    const TodayQuery& current()
    {
        settle();
        return m_query;
    }
    TodayQuery::Sources sources() const;
    // The own list the sources read.
    const QList<MKTask>& ownTasks() const;
    // The members' tasks in order, valid until the store's lists change.
    TodayQuery::Listed listed()
    {
        settle();
        return m_query.listed(sources());
    }
    // The projects' parts `params` would be completed with.
    void fillProjectParts(TodayQuery::Params& params) const;
    // How many times the query was built afresh.
    quint64 rebuilds() const { return m_rebuilds; }
    bool isFollowing() const { return m_following; }
    // Moves on whenever the store's lists change: tasks' addresses taken at
    // one generation are valid while it lasts.
    quint64 listsGeneration() const;

signals:
    // The store's lists changed (readers holding their tasks' addresses
    // take them afresh); the named ids may have come, gone, moved or
    // changed in the query's lists or in the Inbox count. `shared`: the
    // ids are of the shared lists' copies, else of the own list's; a copy
    // a change does not name holds the value it held before.
    void changed(const QSet<QString>& ids, bool shared);
    // The query was dropped: ask for it again.
    void dropped();

private:
    void followOwn();
    void followShared();
    void followProjects();
    void apply(const QSet<QString>& ids);
    // Applies the own list's changes heard so far.
    void settle();
    void drop();
    // The ids of the shared tasks that came, went or changed since the lists
    // were last taken; none when the set of lists changed or a list only
    // moved (the order of ties might follow).
    std::optional<QSet<QString>> sharedChangesSinceSeen() const;

    const TaskLists& m_lists;
    const TaskListsPublisher& m_publisher;
    const ProjectStore& m_projects;
    TodayQuery m_query;
    bool m_following = false;
    quint64 m_rebuilds = 0;
    // The own list's generation the query was last in step with, and the
    // ids its changes named since: they are applied when the query is next
    // read or the event loop next turns, not while the write that made them
    // is still on its way to the database.
    quint64 m_generation = 0;
    QSet<QString> m_pendingOwn;
    bool m_settleQueued = false;
    // The shared lists as last taken (held, not copied: the store's next edit
    // leaves them as they were).
    QMap<QString, QList<MKTask>> m_sharedSeen;
};

} // namespace mk
