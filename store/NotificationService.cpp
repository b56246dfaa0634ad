#include "store/NotificationService.h"

#include "platform/Clock.h"
#include "platform/DesktopNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"

#include <cstdio>

namespace mk {

NotificationService::NotificationService(NotificationCenter& center, Settings& settings, const Clock& clock)
    : m_center(center), m_settings(settings), m_clock(clock)
{
}

NotificationService& NotificationService::shared()
{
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
    std::fflush(stdout);
}

QCoro::Task<> NotificationService::requestPermission()
{
    co_return;
}

QCoro::Task<> NotificationService::checkPermissionStatus()
{
    co_return;
}

void NotificationService::scheduleNotification(const MKTask& task)
{
    Q_UNUSED(task);
}

void NotificationService::rescheduleAll(const QList<MKTask>& tasks)
{
    Q_UNUSED(tasks);
}

void NotificationService::removeReminders(const QStringList& taskIds)
{
    Q_UNUSED(taskIds);
}

void NotificationService::scheduleDailyDigests() {}

void NotificationService::updateBadgeCount(int overdue, int todayUncompleted)
{
    Q_UNUSED(overdue);
    Q_UNUSED(todayUncompleted);
}

} // namespace mk
