#pragma once

#include "platform/NotificationRequest.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace mk {

// Shows notifications through the desktop's org.freedesktop.Notifications
// service and publishes the badge as a Unity LauncherEntry count (docks and
// panels that honour it show the number; others ignore it). Without a bus or
// a notification service it does nothing beyond one informational log line
// saying so (a bare desktop often has neither, which is no fault). Every
// notification carries the "default" action, so clicking it reports back.
class FreedesktopNotifier final : public QObject {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void show(const NotificationRequest& request);
    void publishBadge(int count);

signals:
    // The user clicked a notification this notifier showed (its default
    // action); `identifier` is the request's.
    void answered(const QString& identifier);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);

private:
    bool usable();
    void tellOnce(const QString& message);
    void tellFailure(const QDBusError& error);

    QDBusConnection m_bus;
    bool m_told = false;
    // Until the service says it renders markup or not, bodies are escaped:
    // task titles can come from other people.
    bool m_escapeBody = true;
    // A request that fires again (a daily digest) replaces its earlier popup.
    QHash<QString, uint> m_shownIds;
};

} // namespace mk
