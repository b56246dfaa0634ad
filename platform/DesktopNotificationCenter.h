#pragma once

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QTimeZone>
#include <QTimer>
#include <optional>

namespace mk {

class FreedesktopNotifier;

struct DesktopNotificationOptions {
    const Clock* clock = nullptr; // the system clock when null
    std::optional<QTimeZone> timeZone; // the system zone, read afresh each time, when unset
    std::optional<QDBusConnection> bus; // the session bus when unset
};

// The app's notification centre on a Linux desktop. Requests live in memory
// and fire from a timer while the app runs; each firing emits delivered() and
// shows a desktop notification over D-Bus when a session bus is there.
//
// Linux desktops have no per-application notification permission (people
// silence apps in the desktop's own settings), so the status is always
// Authorized and a request for authorization is granted at once.
//
// A request that can never fire - a one-shot trigger at or before now, or a
// date that does not exist - is not scheduled: add() accepts it without
// error, drops any pending request with its identifier, and nothing fires.
class DesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    explicit DesktopNotificationCenter(DesktopNotificationOptions options = {}, QObject* parent = nullptr);
    ~DesktopNotificationCenter() override;

    NotificationAuthorization authorizationStatus() const override { return NotificationAuthorization::Authorized; }
    bool hasAppPermission() const override { return false; }
    QCoro::Task<NotificationAuthorizationResult> requestAuthorization() override;
    std::optional<NotificationError> add(const NotificationRequest& request) override;
    void removePending(const QStringList& identifiers) override;
    void removeAllPending() override;
    QList<NotificationRequest> pendingRequests() const override;
    std::optional<NotificationError> setBadgeCount(int count) override;
    int badgeCount() const override { return m_badge; }

    // When the pending request `identifier` fires next.
    std::optional<Timestamp> nextFireDate(const QString& identifier) const;

    // Fires every request that is due by the clock. The timer calls this;
    // tests with a FakeClock call it after moving the clock.
    void deliverDue();

private:
    struct Entry {
        NotificationRequest request;
        Timestamp fireAt;
    };

    QTimeZone zone() const;
    void rearm();

    const Clock& m_clock;
    std::optional<QTimeZone> m_zone;
    FreedesktopNotifier* m_notifier;
    QList<Entry> m_pending;
    QTimer m_timer;
    int m_badge = 0;
};

} // namespace mk
