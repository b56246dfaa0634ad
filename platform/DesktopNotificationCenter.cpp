/*
 * Keeps a list of pending notifications, each with its next firing time, and shows them when due
 * using one single-shot timer. Changes to the list end in rearm(), which sets the timer for the
 * earliest entry. The timer runs deliverDue(), which removes or reschedules the due entries, shows
 * them through the notifier and arms the timer again. Identifiers are unique in the list, because
 * add() replaces an entry that has the same one.
 */
#include "platform/DesktopNotificationCenter.h"

#include "platform/FreedesktopNotifier.h"

#include <algorithm>

namespace mk {

namespace {

// The timer never sleeps longer than this, so a suspended laptop or a
// changed system clock delays a notification by at most a minute.
constexpr qint64 MaxSleepMs = 60'000;

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationOptions options, QObject* parent)
    : NotificationCenter(parent),
      m_clock(Clock::orSystem(options.clock)),
      m_zone(std::move(options.timeZone)),
      m_notifier(new FreedesktopNotifier(options.bus.value_or(QDBusConnection::sessionBus()), this))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotificationCenter::deliverDue);
    connect(m_notifier, &FreedesktopNotifier::answered, this, &NotificationCenter::answered);
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

// Asked afresh at each use, so without a fixed zone the next firing time is worked out in the
// system zone of that moment.
QTimeZone DesktopNotificationCenter::zone() const
{
    return m_zone.value_or(QTimeZone::systemTimeZone());
}

// Reports success at once without asking the user anything.
QCoro::Task<NotificationAuthorizationResult> DesktopNotificationCenter::requestAuthorization()
{
    co_return NotificationAuthorizationResult{true, std::nullopt};
}

std::optional<NotificationError> DesktopNotificationCenter::add(const NotificationRequest& request)
{
    if (request.identifier.isEmpty())
        return NotificationError{QStringLiteral("A notification request needs an identifier.")};
    if (!request.trigger.isValid())
        return NotificationError{QStringLiteral("The notification trigger has no valid date components.")};
    const auto fireAt = request.trigger.nextFireDate(m_clock.now(), zone());
    auto existing = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Entry& e) { return e.request.identifier == request.identifier; });
    // A valid trigger may have no moment left, such as one in a past year. That is no error:
    // nothing is queued, and an older entry with the same identifier is dropped, since the new
    // request still replaces it.
    if (!fireAt) {
        if (existing != m_pending.end())
            m_pending.erase(existing);
    } else if (existing != m_pending.end()) {
        *existing = Entry{request, *fireAt};
    } else {
        m_pending << Entry{request, *fireAt};
    }
    rearm();
    return std::nullopt;
}

void DesktopNotificationCenter::removePending(const QStringList& identifiers)
{
    m_pending.removeIf([&](const Entry& e) { return identifiers.contains(e.request.identifier); });
    rearm();
}

void DesktopNotificationCenter::removeAllPending()
{
    m_pending.clear();
    rearm();
}

QList<NotificationRequest> DesktopNotificationCenter::pendingRequests() const
{
    QList<NotificationRequest> requests;
    requests.reserve(m_pending.size());
    for (const Entry& entry : m_pending)
        requests << entry.request;
    return requests;
}

std::optional<Timestamp> DesktopNotificationCenter::nextFireDate(const QString& identifier) const
{
    for (const Entry& entry : m_pending)
        if (entry.request.identifier == identifier)
            return entry.fireAt;
    return std::nullopt;
}

std::optional<NotificationError> DesktopNotificationCenter::setBadgeCount(int count)
{
    if (count < 0)
        return NotificationError{QStringLiteral("The badge count cannot be negative.")};
    // The new count is stored before the signal goes out, so a handler that sets the same count
    // again stops here instead of recursing.
    if (count != m_badge) {
        m_badge = count;
        m_notifier->publishBadge(count);
        emit badgeCountChanged(count);
    }
    return std::nullopt;
}

void DesktopNotificationCenter::deliverDue()
{
    const Timestamp now = m_clock.now();
    // Holds copies, because handlers of delivered() may add or remove entries and so invalidate
    // references into m_pending.
    QList<Entry> due;
    for (const Entry& entry : std::as_const(m_pending))
        if (entry.fireAt <= now)
            due << entry;
    std::stable_sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) { return a.fireAt < b.fireAt; });

    // Settle the pending list before anyone hears of a firing, so a handler
    // that reschedules sees the state after it. Missed repeats collapse into
    // one firing.
    const QTimeZone tz = zone();
    for (const Entry& fired : std::as_const(due)) {
        // This finds an entry each time: the due list was copied from m_pending, identifiers are
        // unique, and no handler runs during this loop. That is why the result is used without a
        // test against end().
        const auto at = std::find_if(m_pending.begin(), m_pending.end(),
                                     [&](const Entry& e) { return e.request.identifier == fired.request.identifier; });
        // Counts from now and not from the missed time. A daily 08:00 entry due on Monday but
        // delivered on Wednesday at 09:00 fires once and moves to Thursday 08:00.
        const auto next = fired.request.trigger.repeats ? fired.request.trigger.nextFireDate(now, tz) : std::nullopt;
        if (next)
            at->fireAt = *next;
        else
            m_pending.erase(at);
    }
    for (const Entry& fired : std::as_const(due)) {
        m_notifier->show(fired.request);
        emit delivered(fired.request);
    }
    // Needed even when nothing was due: the timer is single-shot and may have woken early because
    // of MaxSleepMs.
    rearm();
}

void DesktopNotificationCenter::rearm()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    const Timestamp earliest =
        std::min_element(m_pending.cbegin(), m_pending.cend(), [](const Entry& a, const Entry& b) {
            return a.fireAt < b.fireAt;
        })->fireAt;
    // Adding 999 rounds up to a whole millisecond, so the timer is not set short of the due time:
    // 1500 microseconds become 2 ms. An overdue entry gives a negative wait, raised to 0, which
    // fires from the event loop and not inside this call.
    const qint64 waitMs = std::clamp<qint64>((earliest.micros - m_clock.now().micros + 999) / 1000, 0, MaxSleepMs);
    m_timer.start(std::chrono::milliseconds(waitMs));
}

} // namespace mk
