#include "platform/KeyringThread.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

namespace mk {

namespace {

QThread* g_thread = nullptr;
QObject* g_context = nullptr;
std::mutex g_lock;

void stop()
{
    std::lock_guard guard(g_lock);
    if (!g_thread)
        return;
    // Jobs still running go with their parent.
    QMetaObject::invokeMethod(
        g_context, [context = g_context] { delete context; }, Qt::BlockingQueuedConnection);
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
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
