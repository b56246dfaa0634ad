#include "platform/KeychainSecureStorage.h"

#include "platform/KeyringProbe.h"
#include "platform/KeyringThread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>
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

// Starts the jobs on the process's keyring thread.
class KeychainSecureStorage::Worker {
public:
    // `finished`, when given, runs on the keyring thread once the outcome
    // is filled in.
    std::shared_ptr<JobOutcome> start(Action action, QString service, QString account, QByteArray secret,
                                      std::function<void()> finished = {})
    {
        auto outcome = std::make_shared<JobOutcome>();
        QObject* context = KeyringThread::context();
        if (!context) {
            outcome->finished = true;
            outcome->errorString = QStringLiteral("the application is shutting down");
            return outcome;
        }
        QMetaObject::invokeMethod(context, [=] {
            QKeychain::Job* job = makeJob(action, service, account, secret, context);
            QObject::connect(job, &QKeychain::Job::finished, context, [outcome, finished](QKeychain::Job* j) {
                {
                    std::lock_guard guard(outcome->lock);
                    outcome->finished = true;
                    outcome->error = j->error();
                    outcome->errorString = j->errorString();
                    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
                        outcome->data = read->binaryData();
                    outcome->done.notify_all();
                }
                if (finished)
                    finished();
            });
            job->start();
        });
        return outcome;
    }
};

namespace {

// What a finished job, or a keyring that left the bus before it finished,
// comes to.
// The seams a finished job is judged by.
struct Judges {
    std::function<bool()> keyringOnBus;
    std::function<bool()> keyringLocked;
};

SecretResult resultOf(bool finished, QKeychain::Error error, const QString& errorString, const QByteArray& data,
                      Action action, const Judges& judges)
{
    const std::function<bool()>& keyringOnBus = judges.keyringOnBus;
    // A locked keyring hides its items, and takes nothing, until it is
    // unlocked: still locked once it answered, it was not. Then "not found"
    // may be an item it hides, and a write it reports done (a dismissed
    // prompt ends the store without an error) was not stored. Removing an
    // item it does not show is a failure too, so the item is marked removed
    // rather than left to come back. A keyring that ran out of the bus's
    // time cannot be asked.
    const bool mayBeLocked = finished && (error != QKeychain::NoError || action == Action::write) &&
                             !keyringTimedOut(errorString);
    if (mayBeLocked && judges.keyringLocked()) {
        const QString message =
            QStringLiteral("keyring %1 refused: the keyring stayed locked").arg(QLatin1String(actionName(action)));
        qCInfo(lcKeychain).noquote() << message;
        return SecretResult::failedDeclined(message);
    }
    if (finished && error == QKeychain::NoError)
        return SecretResult::ok(action == Action::read ? data : QByteArray());
    if (finished && error == QKeychain::EntryNotFound)
        return SecretResult::notFound();
    const QString why = finished ? errorString : QStringLiteral("the keyring left the session bus");
    const QString message = QStringLiteral("keyring %1 failed: %2").arg(QLatin1String(actionName(action)), why);
    qCWarning(lcKeychain).noquote() << message;
    // Only a keyring that is not there is taken as gone; slow, refused or
    // failing, it is still the keyring that answered.
    if (!finished || (error != QKeychain::AccessDenied && keyringFailureMeansAbsent(why, keyringOnBus)))
        return SecretResult::failedUnreachable(message);
    return SecretResult::failed(message);
}

SecretResult await(JobOutcome& out, Action action, const Judges& judges, std::chrono::milliseconds presenceCheck)
{
    std::unique_lock guard(out.lock);
    // However long the keyring takes while it is there: a prompt stays up
    // until the user answers it.
    bool gone = false;
    while (!out.done.wait_for(guard, presenceCheck, [&] { return out.finished; })) {
        guard.unlock();
        gone = !judges.keyringOnBus();
        guard.lock();
        if (gone && !out.finished)
            break;
        gone = false;
    }
    const bool finished = out.finished;
    const QKeychain::Error error = out.error;
    const QString errorString = out.errorString;
    const QByteArray data = out.data;
    guard.unlock();
    return resultOf(finished, error, errorString, data, action, judges);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(std::function<bool()> keyringOnBus,
                                             std::chrono::milliseconds presenceCheck,
                                             std::function<bool()> keyringLocked)
    : m_keyringOnBus(keyringOnBus ? std::move(keyringOnBus) : std::function<bool()>(keyringServiceOnBus)),
      m_keyringLocked(keyringLocked ? std::move(keyringLocked) : std::function<bool()>(mk::keyringLocked)),
      m_presenceCheck(presenceCheck),
      m_worker(std::make_unique<Worker>())
{
}

KeychainSecureStorage::~KeychainSecureStorage() = default;

SecretResult KeychainSecureStorage::get(const QString& service, const QString& account)
{
    return await(*m_worker->start(Action::read, service, account, {}), Action::read, {m_keyringOnBus, m_keyringLocked},
                 m_presenceCheck);
}

SecretResult KeychainSecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    return await(*m_worker->start(Action::write, service, account, secret), Action::write,
                 {m_keyringOnBus, m_keyringLocked}, m_presenceCheck);
}

SecretResult KeychainSecureStorage::remove(const QString& service, const QString& account)
{
    return await(*m_worker->start(Action::remove, service, account, {}), Action::remove,
                 {m_keyringOnBus, m_keyringLocked}, m_presenceCheck);
}

std::optional<QStringList> KeychainSecureStorage::accounts(const QString&)
{
    return std::nullopt;
}

void KeychainSecureStorage::getLater(const QString& service, const QString& account, QObject* context,
                                     std::function<void(SecretResult)> done)
{
    // Both the answer and the presence checks run on the caller's thread,
    // so the first of them to come is the only one delivered.
    struct Delivery {
        std::function<void(SecretResult)> done;
        QPointer<QTimer> presence;
        bool delivered = false;
        void deliver(SecretResult result)
        {
            if (delivered)
                return;
            delivered = true;
            if (presence)
                presence->deleteLater();
            done(std::move(result));
        }
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->done = std::move(done);
    QPointer<QObject> target(context);
    std::shared_ptr<std::shared_ptr<JobOutcome>> held = std::make_shared<std::shared_ptr<JobOutcome>>();
    const Judges judges{m_keyringOnBus, m_keyringLocked};
    // Posted to the application object, which outlives every read; whether
    // the caller's context is still there is asked on the caller's thread,
    // never on the keyring thread.
    auto answered = [target, delivery, held, judges] {
        QObject* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [target, delivery, held, judges] {
            if (!target)
                return;
            JobOutcome& out = **held;
            std::unique_lock guard(out.lock);
            const bool finished = out.finished;
            const QKeychain::Error error = out.error;
            const QString errorString = out.errorString;
            const QByteArray data = out.data;
            guard.unlock();
            delivery->deliver(resultOf(finished, error, errorString, data, Action::read, judges));
        });
    };
    *held = m_worker->start(Action::read, service, account, {}, answered);
    if ((*held)->finished) {
        answered();
        return;
    }
    auto* presence = new QTimer(context);
    presence->setInterval(m_presenceCheck);
    delivery->presence = presence;
    QObject::connect(presence, &QTimer::timeout, context, [delivery, held, judges] {
        if (judges.keyringOnBus())
            return;
        std::unique_lock guard((*held)->lock);
        const bool finished = (*held)->finished;
        guard.unlock();
        // A finished job's answer is on its way.
        if (!finished)
            delivery->deliver(resultOf(false, QKeychain::OtherError, {}, {}, Action::read, judges));
    });
    presence->start();
}

} // namespace mk
