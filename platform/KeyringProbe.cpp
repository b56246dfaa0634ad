#include "platform/KeyringProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <utility>

namespace mk {

// Its details are for looking into a keyring that does not answer; by default
// only the storage says, once, what it does instead.
Q_LOGGING_CATEGORY(lcKeyringProbe, "mk.securestorage.probe", QtInfoMsg)

namespace {

const QString kProbeService = QStringLiteral("Marrowick");
const QString kProbeAccount = QStringLiteral("keyring-probe");

} // namespace

bool keyringServiceOnBus()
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

KeychainKeyringProbe::KeychainKeyringProbe(std::chrono::milliseconds timeout, QObject* parent)
    : KeyringProbe(parent), m_timeout(timeout)
{
}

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
    QTimer::singleShot(m_timeout, this,
                       [this] { finish(false, QStringLiteral("the keyring did not answer in time")); });
    // A keyring can answer reads yet refuse writes (a headless session with
    // no default collection), so only a full write and delete counts.
    auto* write = new QKeychain::WritePasswordJob(kProbeService);
    write->setAutoDelete(true);
    write->setKey(kProbeAccount);
    write->setBinaryData("probe");
    connect(write, &QKeychain::Job::finished, this, [this](QKeychain::Job* job) {
        if (job->error() != QKeychain::NoError) {
            finish(false, job->errorString());
            return;
        }
        auto* remove = new QKeychain::DeletePasswordJob(kProbeService);
        remove->setAutoDelete(true);
        remove->setKey(kProbeAccount);
        connect(remove, &QKeychain::Job::finished, this,
                [this](QKeychain::Job* done) { finish(done->error() == QKeychain::NoError, done->errorString()); });
        remove->start();
    });
    write->start();
}

} // namespace mk
