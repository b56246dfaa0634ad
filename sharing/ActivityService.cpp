/*
 * Keeps one snapshot listener per project and republishes each delivery as a parsed event list.
 * startListening registers the query, deliver replaces that project's list and emits, and
 * stopListening drops both maps. Each listener carries a generation number, which lets deliver
 * tell the current registration from an earlier one for the same project.
 */
#include "sharing/ActivityService.h"

#include "access/DataPaths.h"
#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

ActivityService::ActivityService(Services services, QObject* parent) : QObject(parent), m_s(services) {}

ActivityService::~ActivityService()
{
    // The registrations are removed explicitly; the QPointer in each callback covers a delivery
    // that still arrives after destruction.
    for (Listener& l : m_listeners)
        l.registration.remove();
}

void ActivityService::startListening(const QString& projectId)
{
    if (m_listeners.contains(projectId) || !m_s.db || !StorePaths::isValidSegment(projectId))
        return;
    // Numbers are not reused: if a project is followed as 1, stopped and followed again as 2, a
    // late delivery carrying 1 no longer matches.
    const quint64 generation = m_nextGeneration++;
    QPointer<ActivityService> self(this);
    const docdb::Query query = docdb::CollectionReference(
                                   m_s.db, DataPaths::sharedProjectCollection(projectId, QStringLiteral("activity")))
                                   .orderBy(QStringLiteral("createdAt"), docdb::Direction::descending)
                                   .limit(kFeedLength);
    // Registered before the first delivery can arrive: deliveries come
    // through the event loop.
    Listener& listener = m_listeners[projectId];
    listener.generation = generation;
    listener.registration = query.addSnapshotListener(
        [self, projectId, generation](const docdb::Result<docdb::QuerySnapshot>& r) {
            if (self)
                self->deliver(projectId, generation, r);
        });
}

void ActivityService::stopListening()
{
    for (Listener& l : m_listeners)
        l.registration.remove();
    m_listeners.clear();
    // The keys are copied first because the map is emptied before the signals go out; a slot that
    // calls events() then already gets an empty list.
    const QStringList projects = m_events.keys();
    m_events.clear();
    for (const QString& projectId : projects)
        emit activityEventsChanged(projectId);
}

void ActivityService::deliver(const QString& projectId, quint64 generation,
                              const docdb::Result<docdb::QuerySnapshot>& result)
{
    // A delivery of a listener that was replaced or removed meanwhile.
    const auto it = m_listeners.constFind(projectId);
    if (it == m_listeners.constEnd() || it->generation != generation)
        return;
    if (!result.ok()) {
        // The events shown so far stay; the registration goes, so showing
        // the feed again attaches anew instead of staying frozen.
        DiagnosticLog& log = m_s.log ? *m_s.log : DiagnosticLog::shared();
        log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), QStringLiteral("activity listener failed"),
                LoggedError{QStringLiteral("mk::docdb::Error"), result.error().message});
        m_listeners[projectId].registration.remove();
        m_listeners.remove(projectId);
        return;
    }
    const Clock& clock = Clock::orSystem(m_s.clock);
    QList<ActivityEvent> events;
    events.reserve(qsizetype(result->size()));
    // Documents that do not parse as an event are skipped, so the list can be shorter than the
    // query's result, while the order of the rest is kept.
    for (const docdb::DocumentSnapshot& doc : *result)
        if (auto event = ActivityEvent::from(doc.data(), clock))
            events.append(std::move(*event));
    m_events.insert(projectId, std::move(events));
    emit activityEventsChanged(projectId);
}

} // namespace mk
