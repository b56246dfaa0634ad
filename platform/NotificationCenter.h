#pragma once

#include "platform/NotificationRequest.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mk {

// Scheduled local notifications and the application badge. Services take a
// NotificationCenter so tests can use FakeNotificationCenter. Used on the
// GUI thread only.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual NotificationAuthorization authorizationStatus() const = 0;
    // Whether the system keeps a notification permission per application.
    // Where it does not, the status says nothing about the user's wish and
    // the app's own setting is the only answer.
    virtual bool hasAppPermission() const { return true; }
    // Asks to show alerts, play sounds and set the badge.
    virtual QCoro::Task<NotificationAuthorizationResult> requestAuthorization() = 0;

    // Schedules `request`, replacing a pending one with the same identifier.
    virtual std::optional<NotificationError> add(const NotificationRequest& request) = 0;
    virtual void removePending(const QStringList& identifiers) = 0;
    virtual void removeAllPending() = 0;
    virtual QList<NotificationRequest> pendingRequests() const = 0;

    // 0 removes the badge.
    virtual std::optional<NotificationError> setBadgeCount(int count) = 0;
    virtual int badgeCount() const = 0;

signals:
    // A request fired and was shown (or would have been, without a desktop).
    void delivered(const mk::NotificationRequest& request);
    void badgeCountChanged(int count);
    // The user opened a shown notification, e.g. by clicking it.
    void answered(const QString& identifier);
};

} // namespace mk
