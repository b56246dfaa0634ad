#include "platform/FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace mk {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

QString desktopEntry()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("marrowick") : name;
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Naming the service makes the bus deliver only signals sent by the
    // notification server itself, not look-alikes from other clients.
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (!reply.isError())
            m_escapeBody = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void FreedesktopNotifier::warnOnce(const QString& message)
{
    if (m_warned)
        return;
    m_warned = true;
    qWarning("%s", qPrintable(message));
}

bool FreedesktopNotifier::usable()
{
    if (m_bus.isConnected())
        return true;
    warnOnce(QStringLiteral("Desktop notifications are unavailable: no D-Bus session bus. "
                            "Notifications still fire inside the app."));
    return false;
}

void FreedesktopNotifier::show(const NotificationRequest& request)
{
    if (!usable())
        return;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry());
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // "default" is the action of a click on the notification itself; the
    // label is what servers that list actions show for it.
    const QStringList actions{QStringLiteral("default"), QCoreApplication::translate("Notifications", "Open")};
    call << QCoreApplication::applicationName() << m_shownIds.value(request.identifier, 0u) << QString()
         << request.title << (m_escapeBody ? request.body.toHtmlEscaped() : request.body) << actions << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<uint> reply = *pending;
                if (reply.isError())
                    warnOnce(QStringLiteral("Desktop notifications failed: %1").arg(reply.error().message()));
                else
                    m_shownIds.insert(identifier, reply.value());
            });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != u"default")
        return;
    // The server reports clicks on every application's notifications; only
    // ours count.
    for (auto it = m_shownIds.cbegin(); it != m_shownIds.cend(); ++it) {
        if (it.value() == id) {
            emit answered(it.key());
            return;
        }
    }
}

void FreedesktopNotifier::publishBadge(int count)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/marrowick"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << QStringLiteral("application://%1.desktop").arg(desktopEntry()) << properties;
    m_bus.send(signal);
}

} // namespace mk
