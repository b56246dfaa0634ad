/*
 * Passes calls to a client's thread, directly when already on it and otherwise through its event
 * queue.
 */
#include "cloud/docdb/AnswerHandoff.h"

#include <QMetaObject>
#include <QThread>

namespace mk::docdb {

void AnswerHandoff::post(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    if (!m_client)
        return;
    if (QThread::currentThread() == m_client->thread()) {
        // This runs with m_mutex held, and the mutex is not recursive, so m_post must not call
        // back into this object.
        m_post(std::move(fn));
        return;
    }
    if (m_closed)
        return;
    // Queued on the client, so it is dropped with it.
    QMetaObject::invokeMethod(
        m_client, [post = m_post, fn = std::move(fn)]() mutable { post(std::move(fn)); }, Qt::QueuedConnection);
}

void AnswerHandoff::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void AnswerHandoff::release()
{
    std::lock_guard lock(m_mutex);
    m_client = nullptr;
}

} // namespace mk::docdb
