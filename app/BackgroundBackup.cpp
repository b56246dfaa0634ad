/*
 * Copies the database on a worker thread, which stores its status in m_result under m_mutex, wakes
 * waiters and queues collect() to the owner's thread. stop() and refreshWithin() wait for that
 * status and call collect() directly; whichever call comes first joins the thread and reports, and
 * a later one finds nothing to do.
 */
#include "app/BackgroundBackup.h"

#include <QMetaObject>

namespace mk {

namespace {

std::function<docdb::Status(std::stop_token)>& stepHook()
{
    static std::function<docdb::Status(std::stop_token)> hook;
    return hook;
}

} // namespace

BackgroundBackup::BackgroundBackup(QString dataFolder, Done done, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_done(std::move(done))
{
}

BackgroundBackup::~BackgroundBackup()
{
    stop();
}

void BackgroundBackup::setStepHook(std::function<docdb::Status(std::stop_token)> hook)
{
    stepHook() = std::move(hook);
}

bool BackgroundBackup::running() const
{
    // A copy that has ended still counts as running until collect() joins its thread.
    return m_thread.joinable();
}

void BackgroundBackup::start(const QDateTime& now, bool refresh, Holds holds)
{
    if (running())
        return;
    {
        std::lock_guard lock(m_mutex);
        // A result left here would make waitUntil() return at once for the new copy.
        m_result.reset();
    }
    // Folder and hook are captured by value, so a hook set during a copy takes effect from the
    // next one.
    m_thread = std::jthread(
        [this, now, refresh, holds, folder = m_dataFolder, hook = stepHook()](std::stop_token stop) {
            docdb::FileBackupOptions options;
            options.stop = stop;
            options.afterStep = hook;
            docdb::Status result = DatabaseBackups(folder).keep(now, refresh, options, holds);
            {
                std::lock_guard lock(m_mutex);
                m_result = std::move(result);
            }
            m_finished.notify_all();
            // Queued: dropped unharmed when this object has gone first.
            QMetaObject::invokeMethod(
                this, [this] { collect(); }, Qt::QueuedConnection);
        });
}

void BackgroundBackup::collect()
{
    {
        std::lock_guard lock(m_mutex);
        // A call queued by an earlier copy may arrive while a newer one works; without this test
        // the join would block the owner.
        if (!m_result || !m_thread.joinable())
            return;
    }
    m_thread.join();
    std::optional<docdb::Status> result;
    {
        std::lock_guard lock(m_mutex);
        result.swap(m_result);
    }
    // Reported last, with the thread joined and no lock held, so the callback may start another
    // copy.
    if (m_done && result)
        m_done(*result);
}

bool BackgroundBackup::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_finished.wait_until(lock, deadline, [this] { return m_result.has_value(); });
}

void BackgroundBackup::refreshWithin(const QDateTime& now, std::chrono::milliseconds bound, Holds holds)
{
    // One deadline covers both waits: with a bound of 5 s, a running copy that takes 2 s leaves 3
    // s for the refresh.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (running() && !waitUntil(deadline)) {
        stop();
        return;
    }
    // Frees the finished thread; otherwise start() would see a running copy and do nothing.
    collect();
    start(now, true, holds);
    if (!waitUntil(deadline))
        stop();
    else
        collect();
}

void BackgroundBackup::stop()
{
    if (!running())
        return;
    m_thread.request_stop();
    {
        // The copy ends at its next step; what it says is still reported.
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_result.has_value(); });
    }
    collect();
}

} // namespace mk
