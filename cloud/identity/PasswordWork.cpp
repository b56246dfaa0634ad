#include "cloud/identity/PasswordWork.h"

#include <QMetaObject>
#include <QRunnable>
#include <algorithm>

namespace mk {

PasswordWork::PasswordWork(int maxThreads, int maxWaiting, QObject* parent)
    : QObject(parent), m_maxWaiting(std::max(1, maxWaiting))
{
    m_pool.setMaxThreadCount(std::max(1, maxThreads));
    m_pool.setObjectName(QStringLiteral("password-work"));
}

PasswordWork::~PasswordWork()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool PasswordWork::start(std::function<void()> work, std::function<void()> then)
{
    if (int(m_then.size()) >= m_maxWaiting)
        return false;
    const quint64 job = ++m_nextJob;
    m_then.emplace(job, std::move(then));
    m_pool.start(QRunnable::create([this, job, work = std::move(work)] {
        work();
        // Queued to this object: dropped with it if it is gone by then (its
        // destructor waits for this runnable, so `this` is still alive here).
        QMetaObject::invokeMethod(
            this, [this, job] { finish(job); }, Qt::QueuedConnection);
    }));
    return true;
}

void PasswordWork::finish(quint64 job)
{
    const auto it = m_then.find(job);
    if (it == m_then.end())
        return;
    const std::function<void()> then = std::move(it->second);
    m_then.erase(it);
    then();
}

} // namespace mk
