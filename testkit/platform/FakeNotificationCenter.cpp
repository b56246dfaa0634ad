/*
 * Stands in for a notification centre by keeping requests in a list and logging the calls that
 * would change it. add(), setBadgeCount() and requestAuthorization() log first and check their
 * preset error next, so a failed call is counted but leaves the pending list, badge or status as
 * it was. No timer runs here: a test calls fire() to deliver a pending request through the
 * delivered signal.
 */
#include "testkit/platform/FakeNotificationCenter.h"

namespace mk {

QCoro::Task<NotificationAuthorizationResult> FakeNotificationCenter::requestAuthorization()
{
    ++m_authorizationRequests;
    if (m_authorizationError)
        co_return NotificationAuthorizationResult{false, m_authorizationError};
    m_status = m_grant ? NotificationAuthorization::Authorized : NotificationAuthorization::Denied;
    co_return NotificationAuthorizationResult{m_grant, std::nullopt};
}

std::optional<NotificationError> FakeNotificationCenter::add(const NotificationRequest& request)
{
    m_added << request;
    if (m_addError)
        return m_addError;
    // An identifier is pending at most once: adding "a", "b" and "a" again leaves two entries,
    // with the new "a" still in first place.
    for (NotificationRequest& existing : m_pending) {
        if (existing.identifier == request.identifier) {
            existing = request;
            return std::nullopt;
        }
    }
    m_pending << request;
    return std::nullopt;
}

void FakeNotificationCenter::removePending(const QStringList& identifiers)
{
    m_removeCalls << identifiers;
    m_pending.removeIf([&](const NotificationRequest& r) { return identifiers.contains(r.identifier); });
}

void FakeNotificationCenter::removeAllPending()
{
    ++m_removeAllCount;
    m_pending.clear();
}

std::optional<NotificationError> FakeNotificationCenter::setBadgeCount(int count)
{
    m_badgeCounts << count;
    if (m_badgeError)
        return m_badgeError;
    if (m_badge != count) {
        m_badge = count;
        emit badgeCountChanged(count);
    }
    return std::nullopt;
}

std::optional<NotificationRequest> FakeNotificationCenter::pending(const QString& identifier) const
{
    for (const NotificationRequest& request : m_pending)
        if (request.identifier == identifier)
            return request;
    return std::nullopt;
}

bool FakeNotificationCenter::fire(const QString& identifier)
{
    const auto request = pending(identifier);
    if (!request)
        return false;
    // Removal comes before the signal, so a slot that adds the same identifier again keeps its new
    // request.
    if (!request->trigger.repeats)
        m_pending.removeIf([&](const NotificationRequest& r) { return r.identifier == identifier; });
    emit delivered(*request);
    return true;
}

} // namespace mk
