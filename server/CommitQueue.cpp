#include "server/CommitQueue.h"

#include <QMetaObject>
#include <utility>

namespace mk::server {

CommitQueue::CommitQueue(std::shared_ptr<docdb::Engine> engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine))
{
}

void CommitQueue::add(docdb::Engine::CommitRequest request, QObject* session, Done done)
{
    m_requests.push_back(std::move(request));
    m_waiting.push_back({session, std::move(done)});
    if (std::exchange(m_scheduled, true))
        return;
    // After the messages already waiting on the event loop, which may bring
    // more commits to join this group.
    QMetaObject::invokeMethod(this, &CommitQueue::flush, Qt::QueuedConnection);
}

void CommitQueue::flush()
{
    m_scheduled = false;
    if (m_requests.empty())
        return;
    std::vector<docdb::Engine::CommitRequest> requests = std::move(m_requests);
    std::vector<Waiting> waiting = std::move(m_waiting);
    m_requests.clear();
    m_waiting.clear();
    m_engine->commitGroup(requests);
    // The deliveries these commits caused are queued already; each answer
    // goes after them, so a client's listeners see a write before the writer
    // hears it is done.
    for (size_t i = 0; i < requests.size(); ++i) {
        QObject* session = waiting[i].session.data();
        if (!session)
            continue;
        QMetaObject::invokeMethod(
            session,
            [done = std::move(waiting[i].done), status = requests[i].status, conflict = requests[i].conflict] {
                done(status, conflict);
            },
            Qt::QueuedConnection);
    }
}

} // namespace mk::server
