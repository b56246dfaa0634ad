#include "store/KeptTodayQuery.h"

#include "platform/Calendar.h"
#include "store/ListDiff.h"
#include "store/ProjectStore.h"
#include "store/TaskLists.h"
#include "store/TaskListsPublisher.h"

namespace mk {

KeptTodayQuery::KeptTodayQuery(const TaskLists& lists, const TaskListsPublisher& publisher,
                               const ProjectStore& projects, QObject* parent)
    : QObject(parent), m_lists(lists), m_publisher(publisher), m_projects(projects)
{
    connect(&publisher, &TaskListsPublisher::tasksChanged, this, &KeptTodayQuery::followOwn);
    connect(&publisher, &TaskListsPublisher::sharedProjectTasksChanged, this, &KeptTodayQuery::followShared);
    connect(&projects, &ProjectStore::projectsChanged, this, &KeptTodayQuery::followProjects);
}

KeptTodayQuery::~KeptTodayQuery() = default;

TodayQuery::Sources KeptTodayQuery::sources() const
{
    return {m_lists.tasks(), m_lists.sharedProjectTasks(),
            [lists = &m_lists](const QString& id) { return lists->ownIndex(id); }};
}

const QList<MKTask>& KeptTodayQuery::ownTasks() const
{
    return m_lists.tasks();
}

quint64 KeptTodayQuery::listsGeneration() const
{
    return m_lists.generation();
}

void KeptTodayQuery::fillProjectParts(TodayQuery::Params& params) const
{
    params.hiddenFromToday.clear();
    params.hiddenFromInbox.clear();
    params.inboxProjects.clear();
    for (const Project& p : m_projects.projects()) {
        if (p.hideFromToday)
            params.hiddenFromToday.insert(p.id);
        if (p.hideFromInbox)
            params.hiddenFromInbox.insert(p.id);
        if (p.isSharedInbox || p.isPersonalInbox)
            params.inboxProjects.insert(p.id);
    }
}

const TodayQuery& KeptTodayQuery::query(TodayQuery::Params params)
{
    fillProjectParts(params);
    settle();
    if (m_following && params == m_query.params() && Calendar().zoneId() == m_query.keys().zoneId())
        return m_query;
    m_pendingOwn.clear();
    m_query.rebuild(sources(), std::move(params));
    ++m_rebuilds;
    m_following = true;
    m_generation = m_lists.generation();
    m_sharedSeen = m_lists.sharedProjectTasks();
    return m_query;
}

void KeptTodayQuery::drop()
{
    if (!m_following)
        return;
    m_following = false;
    m_sharedSeen.clear();
    m_pendingOwn.clear();
    emit dropped();
}

void KeptTodayQuery::apply(const QSet<QString>& ids)
{
    // The own changes heard so far go in with these, not before them:
    // placed first, an own task would be weighed against members whose
    // change the query has not taken yet.
    QSet<QString> all = std::exchange(m_pendingOwn, {});
    all.unite(ids);
    m_query.apply(sources(), all, m_lists.layoutStepsSince(m_generation));
    m_generation = m_lists.generation();
    // Told even when no task changed: the lists themselves may be new.
    emit changed(ids, true);
}

void KeptTodayQuery::followOwn()
{
    if (!m_following)
        return;
    const ListChange& change = m_publisher.tasksChange();
    if (change.whole) {
        drop();
        return;
    }
    QSet<QString> ids;
    for (const QStringList* list : {&change.added, &change.changed, &change.removed})
        for (const QString& id : *list)
            ids.insert(id);
    if (ids.isEmpty())
        return;
    m_pendingOwn.unite(ids);
    if (!m_settleQueued) {
        m_settleQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_settleQueued = false;
                settle();
            },
            Qt::QueuedConnection);
    }
    emit changed(ids, false);
}

void KeptTodayQuery::settle()
{
    if (!m_following || m_pendingOwn.isEmpty())
        return;
    const QSet<QString> ids = std::exchange(m_pendingOwn, {});
    m_query.apply(sources(), ids, m_lists.layoutStepsSince(m_generation));
    m_generation = m_lists.generation();
}

void KeptTodayQuery::followShared()
{
    if (!m_following)
        return;
    const auto ids = sharedChangesSinceSeen();
    if (!ids) {
        drop();
        return;
    }
    m_sharedSeen = m_lists.sharedProjectTasks();
    apply(*ids);
}

void KeptTodayQuery::followProjects()
{
    if (!m_following)
        return;
    settle();
    // A project edit matters to the query only where it hides a project or
    // makes one an Inbox; the rows draw the rest themselves.
    TodayQuery::Params params = m_query.params();
    fillProjectParts(params);
    if (!(params == m_query.params()))
        drop();
}

std::optional<QSet<QString>> KeptTodayQuery::sharedChangesSinceSeen() const
{
    const QMap<QString, QList<MKTask>>& now = m_lists.sharedProjectTasks();
    // A list that came or went moves the places of every list after it.
    if (now.keys() != m_sharedSeen.keys())
        return std::nullopt;
    QSet<QString> ids;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const QList<MKTask>& seen = m_sharedSeen.value(it.key());
        // A list the store has not touched is still the one held here.
        if (seen.isSharedWith(it.value()))
            continue;
        const ListChange change = listChangeBetween(seen, it.value());
        if (change.whole)
            return std::nullopt;
        for (const QStringList* list : {&change.added, &change.changed, &change.removed})
            for (const QString& id : *list)
                ids.insert(id);
    }
    return ids;
}

} // namespace mk
