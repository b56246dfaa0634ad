#include "platform/KeychainSecureStorage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace mk {

Q_LOGGING_CATEGORY(lcKeychain, "mk.securestorage.keychain")

namespace {

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Starts job and waits for it. The job deletes itself when done, even when it
// finishes after we stopped waiting.
JobOutcome run(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    JobOutcome out;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        out.finished = true;
        out.error = j->error();
        out.errorString = j->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            out.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // Some backends fail at once, before the loop would start.
    if (!out.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!out.finished)
        out.errorString = QStringLiteral("the keyring did not answer in time");
    return out;
}

SecretResult toResult(const JobOutcome& out, const char* action)
{
    if (out.finished && out.error == QKeychain::NoError)
        return SecretResult::ok(out.data);
    if (out.finished && out.error == QKeychain::EntryNotFound)
        return SecretResult::notFound();
    const QString error = QStringLiteral("keyring %1 failed: %2").arg(QLatin1String(action), out.errorString);
    qCWarning(lcKeychain).noquote() << error;
    return SecretResult::failed(error);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

SecretResult KeychainSecureStorage::get(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return toResult(run(job, m_timeout), "read");
}

SecretResult KeychainSecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(secret);
    auto result = toResult(run(job, m_timeout), "write");
    result.value.clear();
    return result;
}

SecretResult KeychainSecureStorage::remove(const QString& service, const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return toResult(run(job, m_timeout), "delete");
}

std::optional<QStringList> KeychainSecureStorage::accounts(const QString&)
{
    return std::nullopt;
}

} // namespace mk
