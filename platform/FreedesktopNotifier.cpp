/*
 * Turns notification requests into D-Bus calls to the desktop's notification server, and clicks
 * back into answered() signals. Calls are asynchronous: show() sends and returns, and the reply
 * later stores the server's id under the request's identifier. That table serves both directions,
 * since a repeated request sends its old id and a click is looked up by id. Failures end in
 * tellOnce(), which logs only the first.
 */
#include "platform/FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QVariantMap>
#include <utility>

namespace mk {

Q_LOGGING_CATEGORY(lcNotifier, "mk.notifications")

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The name is expected without a ".desktop" ending, because publishBadge() adds one.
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
    // The watcher is a child of this object, so no reply handler can run once the notifier is
    // gone.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // A server that lists body-markup parses the body, so "a & b" must go out as "a &amp; b";
        // any other would show the escape itself. Before the reply, or after an error, bodies stay
        // escaped.
        if (!reply.isError())
            m_escapeBody = reply.value().contains(QStringLiteral("body-markup"));
        else
            tellFailure(reply.error());
    });
}

void FreedesktopNotifier::tellOnce(const QString& message)
{
    // One flag covers all causes: a failed capability query also keeps later failures of show()
    // out of the log.
    if (std::exchange(m_told, true))
        return;
    qCInfo(lcNotifier).noquote() << message;
}

void FreedesktopNotifier::tellFailure(const QDBusError& error)
{
    // A desktop without a notification server (a bare window manager) is a
    // normal setup, not an error; say what the app does instead.
    if (error.type() == QDBusError::ServiceUnknown)
        tellOnce(QStringLiteral("No desktop notification service is running; reminders show inside the app only."));
    else
        tellOnce(QStringLiteral("The desktop notification service did not take a notification (%1); reminders "
                                "show inside the app only.")
                     .arg(error.message()));
}

bool FreedesktopNotifier::usable()
{
    if (m_bus.isConnected())
        return true;
    tellOnce(QStringLiteral("No D-Bus session bus, so no desktop notifications; reminders show inside the app only."));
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
    // The second argument is the popup to replace, 0 for none: if the server answered 7 for this
    // identifier, the next show() sends 7. The final -1 leaves the display time to the server. The
    // integer types matter, as QtDBus builds the call's signature from them.
    call << QCoreApplication::applicationName() << m_shownIds.value(request.identifier, 0u) << QString()
         << request.title << (m_escapeBody ? request.body.toHtmlEscaped() : request.body) << actions << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The identifier is captured by copy because request may be gone when the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<uint> reply = *pending;
                if (reply.isError())
                    tellFailure(reply.error());
                else
                    m_shownIds.insert(identifier, reply.value());
            });
}

// The constructor connects this slot by its text signature, so its name and parameter types must
// change in both places.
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

// Broadcasts a signal, so no reply comes back, and a missing bus is passed over without a log
// line. A count of 0 is still sent, with count-visible false, to hide a number shown earlier.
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
