/*
 * Turns tasks and the digest settings into requests on the notification centre, with the stored
 * enabled setting as the gate for scheduling. The permission methods only write that setting; they
 * neither schedule nor withdraw anything themselves. A request is keyed by the task's id or the
 * digest's slot name, and once past the gate the scheduling methods withdraw what is pending under
 * a key before adding to it, so they can be run again without doubling. Errors the centre returns
 * end in print.
 */
#include "store/NotificationService.h"

#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DesktopNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"

#include <climits>
#include <cstdio>

namespace mk {

namespace {

const QString kDigestTitle = QStringLiteral("Marrowick");
const QString kDigestBody = QStringLiteral("Check your tasks for today");
constexpr int kDefaultReminderHour = 9;

// The hour and minute of an "HH:mm" due time; nothing unless the text splits
// at ":" into exactly two integers.
std::optional<std::pair<int, int>> hourAndMinute(const std::optional<QString>& dueTime)
{
    // Empty pieces and pieces that are no integer are dropped before the count: "9:30:" still
    // gives 9 and 30, while "9:30:15" gives three numbers and so nothing. The range is not checked
    // here.
    if (!dueTime || !dueTime->contains(u':'))
        return std::nullopt;
    QList<int> numbers;
    for (const QString& piece : dueTime->split(u':', Qt::SkipEmptyParts))
        if (auto n = TextUtil::parseInteger(piece); n && *n >= INT_MIN && *n <= INT_MAX)
            numbers.append(int(*n));
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

CalendarTrigger onceAt(Timestamp moment, const Calendar& calendar)
{
    // With year, month and day set, the trigger names a single date, unlike the daily one of the
    // digests. Seconds are dropped, which loses nothing for a due time built with 0 seconds.
    const DateFields f = calendar.fields(moment);
    CalendarTrigger trigger;
    trigger.year = f.year;
    trigger.month = f.month;
    trigger.day = f.day;
    trigger.hour = f.hour;
    trigger.minute = f.minute;
    return trigger;
}

} // namespace

NotificationService::NotificationService(NotificationCenter& center, Settings& settings, const Clock& clock)
    : m_center(center), m_settings(settings), m_clock(clock)
{
}

NotificationService& NotificationService::shared()
{
    // The centre is never deleted, so the reference held by the service stays valid even while
    // statics are destroyed at exit.
    static DesktopNotificationCenter* center = new DesktopNotificationCenter();
    static NotificationService instance(*center, Settings::standard(), Clock::system());
    return instance;
}

QString NotificationService::digestIdentifier(int n)
{
    return QStringLiteral("daily-digest-%1").arg(n);
}

void NotificationService::print(const QString& line) const
{
    if (m_console) {
        m_console(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Flushed line by line, since output to a pipe or a file is otherwise held back in the buffer.
    std::fflush(stdout);
}

QCoro::Task<> NotificationService::requestPermission()
{
    // The settings are written after the wait, so the service must still exist when the answer
    // arrives.
    const NotificationAuthorizationResult result = co_await m_center.requestAuthorization();
    if (result.error) {
        print(QStringLiteral("Notification permission error: ") + result.error->message);
        m_settings.set(kEnabledKey, false);
        co_return;
    }
    m_settings.set(kEnabledKey, result.granted);
}

QCoro::Task<> NotificationService::checkPermissionStatus()
{
    // Without a permission of the system's to mirror, an "authorized" status
    // would turn notifications back on behind the user's back.
    if (!m_center.hasAppPermission())
        co_return;
    m_settings.set(kEnabledKey, m_center.authorizationStatus() == NotificationAuthorization::Authorized);
    co_return;
}

void NotificationService::scheduleNotification(const MKTask& task)
{
    // Completing a task withdraws its reminder itself.
    if (!m_settings.get(kEnabledKey) || task.isCompleted)
        return;
    // Comes before the checks on the due date, so clearing the date or choosing no reminder (-1)
    // also withdraws the one set earlier.
    m_center.removePending({task.id});
    if (!task.dueDate || task.reminderMinutes == -1)
        return;
    const qint64 minutesBefore = task.reminderMinutes.value_or(0);

    const Calendar calendar;
    const DateFields day = calendar.fields(*task.dueDate);
    std::optional<Timestamp> due;
    QString body;
    if (const auto time = hourAndMinute(task.dueTime)) {
        // Out-of-range hours and minutes carry over, as the calendar does.
        due = calendar.date({day.year, day.month, day.day, time->first, time->second, 0});
        if (due) {
            const QString at = DateFormatting::timeHourMinute().format(*due);
            body = minutesBefore != 0 ? QStringLiteral("Due in %1 min at %2").arg(minutesBefore).arg(at)
                                      : QStringLiteral("Due at ") + at;
        }
    } else {
        // A task without a usable time counts as due at 9:00; with 60 reminder minutes it fires at
        // 8:00.
        due = calendar.date({day.year, day.month, day.day, kDefaultReminderHour, 0, 0});
        body = QStringLiteral("Due today");
    }
    if (!due)
        return;

    Timestamp fire = *due;
    if (minutesBefore >= 1)
        fire = fire.addSeconds(-minutesBefore * 60);
    // A moment already reached, the present one included, gets no reminder, and the old one is
    // already withdrawn by now.
    if (fire <= m_clock.now())
        return;

    NotificationRequest request;
    request.identifier = task.id;
    request.title = task.title;
    request.body = body;
    request.sound = true;
    request.trigger = onceAt(fire, calendar);
    if (auto error = m_center.add(request))
        print(QStringLiteral("Failed to schedule notification: ") + error->message);
}

void NotificationService::rescheduleAll(const QList<MKTask>& tasks)
{
    QStringList ids;
    ids.reserve(tasks.size());
    for (const MKTask& t : tasks)
        ids.append(t.id);
    // Takes in completed tasks and tasks without a due date, which the loop below skips, so their
    // leftover reminders go as well. With notifications turned off this is all that happens, as
    // scheduleNotification then returns at once.
    m_center.removePending(ids);
    for (const MKTask& t : tasks)
        if (!t.isCompleted && t.dueDate)
            scheduleNotification(t);
}

void NotificationService::removeReminders(const QStringList& taskIds)
{
    m_center.removePending(taskIds);
}

void NotificationService::scheduleDailyDigests()
{
    if (!m_settings.get(kEnabledKey)) {
        QStringList all;
        for (int n = 1; n <= settingsKeys::kDigestSlots; ++n)
            all.append(digestIdentifier(n));
        m_center.removePending(all);
        return;
    }
    for (int n = 1; n <= settingsKeys::kDigestSlots; ++n) {
        // A digest is on only as stored or as registered at launch (with the
        // table's values), never by a reader's own default: a service run
        // before the launch registered anything schedules none.
        const settingsKeys::BoolKey& enabledKey = settingsKeys::digestEnabled(n);
        const bool enabled = m_settings.contains(enabledKey) && m_settings.get(enabledKey);
        const int hour = int(m_settings.get(settingsKeys::digestHour(n)));
        const int minute = int(m_settings.get(settingsKeys::digestMinute(n)));
        const QString identifier = digestIdentifier(n);
        // Withdrawn before the check, so a digest that was switched off stops and one with a new
        // time does not keep the old one.
        m_center.removePending({identifier});
        if (!enabled)
            continue;
        NotificationRequest request;
        request.identifier = identifier;
        request.title = kDigestTitle;
        request.body = kDigestBody;
        request.sound = true;
        request.trigger = CalendarTrigger::daily(hour, minute);
        if (auto error = m_center.add(request))
            print(QStringLiteral("Failed to schedule daily digest %1: ").arg(n) + error->message);
    }
}

void NotificationService::updateBadgeCount(int overdue, int todayUncompleted)
{
    // A task counted in both numbers would count twice: 2 overdue and 3 for today give 5. The
    // enabled setting plays no part here.
    if (auto error = m_center.setBadgeCount(overdue + todayUncompleted))
        print(QStringLiteral("Failed to set badge count: ") + error->message);
}

} // namespace mk
