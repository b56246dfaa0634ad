#include "platform/KeychainSecureStorage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

bool keyringOnBus()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5")};
    QDBusConnectionInterface* iface = bus.interface();
    const auto activatable = iface->activatableServiceNames();
    for (const QString& name : names) {
        if (iface->isServiceRegistered(name).value())
            return true;
        if (activatable.isValid() && activatable.value().contains(name))
            return true;
    }
    return false;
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

bool KeychainSecureStorage::probe()
{
    if (!QCoreApplication::instance() || !keyringOnBus())
        return false;
    // A keyring can answer reads yet refuse writes (a headless session with
    // no default collection), so only a full write and delete counts.
    const QString service = QStringLiteral("Marrowick");
    const QString account = QStringLiteral("keyring-probe");
    auto* write = new QKeychain::WritePasswordJob(service);
    write->setKey(account);
    write->setBinaryData("probe");
    const JobOutcome written = run(write, std::chrono::seconds(30));
    bool answers = written.finished && written.error == QKeychain::NoError;
    if (answers) {
        auto* del = new QKeychain::DeletePasswordJob(service);
        del->setKey(account);
        const JobOutcome deleted = run(del, std::chrono::seconds(30));
        answers = deleted.finished && deleted.error == QKeychain::NoError;
        if (!answers)
            qCInfo(lcKeychain).noquote() << "keyring not usable:" << deleted.errorString;
    } else {
        qCInfo(lcKeychain).noquote() << "keyring not usable:" << written.errorString;
    }
    return answers;
}

} // namespace mk
