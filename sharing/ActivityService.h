#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/ListenerRegistration.h"
#include "models/ActivityEvent.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace mk {

namespace docdb {
class Database;
}
class Clock;
class DiagnosticLog;

// Follows the activity feeds of shared projects: one live query per project
// a screen asked for, publishing its newest 50 events, newest first. Only
// reads; the events are written on the server. Lives on the GUI thread.
class ActivityService : public QObject {
    Q_OBJECT
public:
    struct Services {
        docdb::Database* db = nullptr; // none: nothing is ever followed
        DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when null
        const Clock* clock = nullptr; // the wall clock when null
    };
    static constexpr qint64 kFeedLength = 50;

    explicit ActivityService(Services services, QObject* parent = nullptr);
    ~ActivityService() override;

    // Every followed project's events, once its first delivery arrived.
    const QMap<QString, QList<ActivityEvent>>& activityEvents() const { return m_events; }
    // One project's events; empty before its first delivery.
    QList<ActivityEvent> events(const QString& projectId) const { return m_events.value(projectId); }
    bool isListening(const QString& projectId) const { return m_listeners.contains(projectId); }

    // Starts following the project unless it is followed already. A feed
    // whose query failed is followed anew.
    void startListening(const QString& projectId);
    // Sign-out: stops following everything and forgets every event, so the
    // next user sees none of them.
    void stopListening();

signals:
    void activityEventsChanged(const QString& projectId);

private:
    void deliver(const QString& projectId, quint64 generation, const docdb::Result<docdb::QuerySnapshot>& result);

    Services m_s;
    QMap<QString, QList<ActivityEvent>> m_events;
    struct Listener {
        docdb::ListenerRegistration registration;
        quint64 generation = 0;
    };
    QHash<QString, Listener> m_listeners;
    quint64 m_nextGeneration = 1;
};

} // namespace mk
