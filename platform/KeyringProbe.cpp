#include "platform/KeyringProbe.h"

#include "platform/KeyringThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QPointer>
#include <qt6keychain/keychain.h>
#include <utility>

namespace mk {

// Its details are for looking into a keyring that does not answer; by default
// only the storage says, once, what it does instead.
Q_LOGGING_CATEGORY(lcKeyringProbe, "mk.securestorage.probe", QtInfoMsg)

namespace {

const QString kProbeService = QStringLiteral("Marrowick");
const QString kProbeAccount = QStringLiteral("keyring-probe");
// The bus daemon answers at once; this only bounds a daemon that hangs.
constexpr int kBusDaemonTimeoutMs = 5000;

QDBusMessage askBusDaemon(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    // Block, never BlockWithGui: the caller's event loop must not run.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kBusDaemonTimeoutMs);
}

} // namespace

QStringList keyringServiceNames()
{
    return {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
            QStringLiteral("org.kde.kwalletd5")};
}

bool keyringServiceOnBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const QDBusMessage activatable = askBusDaemon(QStringLiteral("ListActivatableNames"), {});
    const QStringList startable = activatable.type() == QDBusMessage::ReplyMessage
                                      ? activatable.arguments().value(0).toStringList()
                                      : QStringList();
    for (const QString& name : keyringServiceNames()) {
        if (startable.contains(name))
            return true;
        const QDBusMessage owner = askBusDaemon(QStringLiteral("NameHasOwner"), {name});
        if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
            return true;
    }
    return false;
}

bool keyringLocked()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Asked right after the keyring answered a call: it answers at once.
    // Block, never BlockWithGui: the caller's event loop must not run.
    constexpr int kLockedTimeoutMs = 1000;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kLockedTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    return answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool keyringTimedOut(const QString& errorString)
{
    return errorString.contains(QLatin1String("Timeout"), Qt::CaseInsensitive) ||
           errorString.contains(QLatin1String("NoReply"));
}

bool keyringFailureMeansAbsent(const QString& errorString, const std::function<bool()>& keyringOnBus)
{
    return errorString.contains(QLatin1String("ServiceUnknown")) ||
           errorString.contains(QLatin1String("was not provided by any .service files")) || !keyringOnBus();
}

KeychainKeyringProbe::KeychainKeyringProbe(QObject* parent) : KeyringProbe(parent) {}

void KeychainKeyringProbe::finish(bool answers, const QString& why)
{
    if (std::exchange(m_done, true))
        return;
    // The storage says what it does without a keyring; the reason is detail.
    if (!answers)
        qCDebug(lcKeyringProbe).noquote() << "no keyring:" << why;
    emit finished(answers);
}

void KeychainKeyringProbe::start()
{
    if (!QCoreApplication::instance() || !keyringServiceOnBus()) {
        finish(false, QStringLiteral("no keyring service on the session bus"));
        return;
    }
    // A keyring that leaves the bus while it is being asked will not answer.
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(QDBusConnection::sessionBus());
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    m_watcher->setWatchedServices(keyringServiceNames());
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (!keyringServiceOnBus())
            finish(false, QStringLiteral("the keyring left the session bus"));
    });
    tryOnce();
}

void KeychainKeyringProbe::tryOnce()
{
    ++m_tries;
    QObject* keyring = KeyringThread::context();
    if (!keyring) {
        finish(false, QStringLiteral("the application is shutting down"));
        return;
    }
    // The jobs run on the keyring thread; what they come to is handed back
    // to this object's thread.
    const QPointer<KeychainKeyringProbe> self(this);
    const auto answered = [self](QKeychain::Error error, QString why) {
        QMetaObject::invokeMethod(self.data(), [self, error, why] {
            if (self)
                self->answered(error, why);
        });
    };
    QMetaObject::invokeMethod(keyring, [keyring, answered] {
        // A keyring can answer reads yet refuse writes (a headless session
        // with no default collection), so only a full write and delete
        // counts.
        auto* write = new QKeychain::WritePasswordJob(kProbeService, keyring);
        write->setAutoDelete(true);
        write->setKey(kProbeAccount);
        write->setBinaryData("probe");
        QObject::connect(write, &QKeychain::Job::finished, keyring, [keyring, answered](QKeychain::Job* job) {
            if (job->error() != QKeychain::NoError)
                return answered(job->error(), job->errorString());
            auto* remove = new QKeychain::DeletePasswordJob(kProbeService, keyring);
            remove->setAutoDelete(true);
            remove->setKey(kProbeAccount);
            QObject::connect(remove, &QKeychain::Job::finished, keyring,
                             [answered](QKeychain::Job* done) { answered(done->error(), done->errorString()); });
            remove->start();
        });
        write->start();
    });
}

void KeychainKeyringProbe::answered(int error, const QString& why)
{
    if (m_done)
        return;
    // Still locked once it answered: the user dismissed its unlock prompt
    // (a dismissed store even ends without an error).
    if (!keyringTimedOut(why) && (error == QKeychain::NoError || !keyringFailureMeansAbsent(why)) && keyringLocked()) {
        m_done = true;
        qCDebug(lcKeyringProbe).noquote() << "the keyring stayed locked:" << why;
        emit declined();
        return;
    }
    if (error == QKeychain::NoError) {
        finish(true);
        return;
    }
    // Still there, and only out of the bus's time: asked again.
    if (error == QKeychain::OtherError && !keyringFailureMeansAbsent(why) && m_tries < kMaxTries &&
        keyringTimedOut(why)) {
        qCDebug(lcKeyringProbe).noquote() << "the keyring is slow; asking again:" << why;
        tryOnce();
        return;
    }
    finish(false, why);
}

} // namespace mk
