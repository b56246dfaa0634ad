#include "platform/KeychainSecureStorage.h"

#include <QLoggingCategory>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace mk {

Q_LOGGING_CATEGORY(lcKeychain, "mk.securestorage.keychain")

namespace {

enum class Action { read, write, remove };

// What one job came to. Shared between the waiting caller and the worker
// thread, since the job may finish after the caller stopped waiting.
struct JobOutcome {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

QKeychain::Job* makeJob(Action action, const QString& service, const QString& account, const QByteArray& secret,
                        QObject* parent)
{
    QKeychain::Job* job = nullptr;
    switch (action) {
    case Action::read: job = new QKeychain::ReadPasswordJob(service, parent); break;
    case Action::write: {
        auto* write = new QKeychain::WritePasswordJob(service, parent);
        write->setBinaryData(secret);
        job = write;
        break;
    }
    case Action::remove: job = new QKeychain::DeletePasswordJob(service, parent); break;
    }
    job->setKey(account);
    job->setAutoDelete(true);
    return job;
}

const char* actionName(Action action)
{
    switch (action) {
    case Action::read: return "read";
    case Action::write: return "write";
    case Action::remove: return "delete";
    }
    return "call";
}

} // namespace

// The thread the jobs live on, with its own event loop for their D-Bus
// replies. Jobs still running when it stops go with their parent.
class KeychainSecureStorage::Worker {
public:
    Worker()
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }

    ~Worker()
    {
        QMetaObject::invokeMethod(
            m_context, [context = m_context] { delete context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    std::shared_ptr<JobOutcome> start(Action action, QString service, QString account, QByteArray secret)
    {
        auto outcome = std::make_shared<JobOutcome>();
        QObject* context = m_context;
        QMetaObject::invokeMethod(m_context, [=] {
            QKeychain::Job* job = makeJob(action, service, account, secret, context);
            QObject::connect(job, &QKeychain::Job::finished, context, [outcome](QKeychain::Job* j) {
                std::lock_guard guard(outcome->lock);
                outcome->finished = true;
                outcome->error = j->error();
                outcome->errorString = j->errorString();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
                    outcome->data = read->binaryData();
                outcome->done.notify_all();
            });
            job->start();
        });
        return outcome;
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
};

namespace {

SecretResult await(JobOutcome& out, std::chrono::milliseconds timeout, Action action)
{
    std::unique_lock guard(out.lock);
    out.done.wait_for(guard, timeout, [&] { return out.finished; });
    if (out.finished && out.error == QKeychain::NoError)
        return SecretResult::ok(action == Action::read ? out.data : QByteArray());
    if (out.finished && out.error == QKeychain::EntryNotFound)
        return SecretResult::notFound();
    const QString why = out.finished ? out.errorString : QStringLiteral("the keyring did not answer in time");
    const QString error = QStringLiteral("keyring %1 failed: %2").arg(QLatin1String(actionName(action)), why);
    qCWarning(lcKeychain).noquote() << error;
    // Only a refusal (a locked keyring the user did not open) says the
    // keyring itself is there and working.
    return out.finished && out.error == QKeychain::AccessDenied ? SecretResult::failed(error)
                                                                : SecretResult::failedUnreachable(error);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(std::chrono::milliseconds timeout)
    : m_timeout(timeout), m_worker(std::make_unique<Worker>())
{
}

KeychainSecureStorage::~KeychainSecureStorage() = default;

SecretResult KeychainSecureStorage::get(const QString& service, const QString& account)
{
    return await(*m_worker->start(Action::read, service, account, {}), m_timeout, Action::read);
}

SecretResult KeychainSecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    return await(*m_worker->start(Action::write, service, account, secret), m_timeout, Action::write);
}

SecretResult KeychainSecureStorage::remove(const QString& service, const QString& account)
{
    return await(*m_worker->start(Action::remove, service, account, {}), m_timeout, Action::remove);
}

std::optional<QStringList> KeychainSecureStorage::accounts(const QString&)
{
    return std::nullopt;
}

} // namespace mk
