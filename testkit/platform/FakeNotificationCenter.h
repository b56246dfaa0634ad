#pragma once

#include "platform/NotificationCenter.h"

namespace mk {

// A notification centre for tests: keeps pending requests like the real one
// (same replace and remove rules, no timers), records every call, answers the
// authorization request as told, fails on demand and fires on demand.
class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;

    NotificationAuthorization authorizationStatus() const override { return m_status; }
    bool hasAppPermission() const override { return m_hasAppPermission; }
    QCoro::Task<NotificationAuthorizationResult> requestAuthorization() override;
    std::optional<NotificationError> add(const NotificationRequest& request) override;
    void removePending(const QStringList& identifiers) override;
    void removeAllPending() override;
    QList<NotificationRequest> pendingRequests() const override { return m_pending; }
    std::optional<NotificationError> setBadgeCount(int count) override;
    int badgeCount() const override { return m_badge; }

    void setAuthorizationStatus(NotificationAuthorization status) { m_status = status; }
    // False acts as a desktop without per-application permissions.
    void setHasAppPermission(bool has) { m_hasAppPermission = has; }
    // What requestAuthorization() answers; the status follows the answer
    // unless an error is set, which leaves it alone.
    void setAuthorizationAnswer(bool granted) { m_grant = granted; }
    void setAuthorizationError(std::optional<NotificationError> error) { m_authorizationError = std::move(error); }
    void setAddError(std::optional<NotificationError> error) { m_addError = std::move(error); }
    void setBadgeError(std::optional<NotificationError> error) { m_badgeError = std::move(error); }

    // Every call, in order, failed ones included.
    int authorizationRequestCount() const { return m_authorizationRequests; }
    const QList<NotificationRequest>& addedRequests() const { return m_added; }
    const QList<QStringList>& removeCalls() const { return m_removeCalls; }
    int removeAllCount() const { return m_removeAllCount; }
    const QList<int>& badgeCounts() const { return m_badgeCounts; }

    std::optional<NotificationRequest> pending(const QString& identifier) const;
    // Delivers a pending request as if its trigger came due: a one-shot one
    // stops being pending. False if nothing is pending under `identifier`.
    bool fire(const QString& identifier);

private:
    NotificationAuthorization m_status = NotificationAuthorization::NotDetermined;
    bool m_grant = true;
    bool m_hasAppPermission = true;
    std::optional<NotificationError> m_authorizationError;
    std::optional<NotificationError> m_addError;
    std::optional<NotificationError> m_badgeError;
    QList<NotificationRequest> m_pending;
    int m_badge = 0;

    int m_authorizationRequests = 0;
    QList<NotificationRequest> m_added;
    QList<QStringList> m_removeCalls;
    int m_removeAllCount = 0;
    QList<int> m_badgeCounts;
};

} // namespace mk
