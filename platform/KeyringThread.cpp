#include "platform/KeyringThread.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

namespace mk {

namespace {

QThread* g_thread = nullptr;
QObject* g_context = nullptr;
// The context of a stopped thread, kept with whatever jobs it still holds.
QObject* g_stopped = nullptr;
std::mutex g_lock;

void stop()
{
    std::lock_guard guard(g_lock);
    if (!g_thread)
        return;
    // A job the keyring has not answered yet is never deleted: the keyring
    // library keeps it as the target of that answer, which would then reach
    // a freed job. Once nothing hears the jobs any more and the thread has
    // stopped, no answer is delivered at all; what is left stays where it
    // is until the process ends.
    QMetaObject::invokeMethod(
        g_context,
        [context = g_context] {
            for (QObject* job : context->children())
                job->disconnect();
        },
        Qt::BlockingQueuedConnection);
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
    g_stopped = g_context;
    g_context = nullptr;
}

} // namespace

QObject* KeyringThread::context()
{
    std::lock_guard guard(g_lock);
    if (g_thread)
        return g_context;
    if (!QCoreApplication::instance())
        return nullptr;
    g_thread = new QThread;
    g_thread->setObjectName(QStringLiteral("keyring"));
    g_thread->start();
    g_context = new QObject;
    g_context->moveToThread(g_thread);
    qAddPostRoutine(stop);
    return g_context;
}

} // namespace mk
