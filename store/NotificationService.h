#pragma once

#include "models/MKTask.h"
#include "models/SettingsKeys.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace mk {

class Clock;
class NotificationCenter;
class Settings;

// The app's local notifications: the permission and its mirror in the
// settings, one reminder per task with a due date, up to three daily digests
// and the badge. Used on the GUI thread only. Failures of the notification
// centre never reach callers; they are written to standard output.
class NotificationService {
public:
    static inline const SettingKey<bool>& kEnabledKey = settingsKeys::notificationsEnabled;

    // Where failure lines go; standard output unless a test listens.
    using ConsoleSink = std::function<void(const QString& line)>;

    NotificationService(NotificationCenter& center, Settings& settings, const Clock& clock);

    // Made on first use over the desktop's notification centre, the standard
    // settings and the wall clock.
    static NotificationService& shared();

    // The store removes pending reminders through it directly.
    NotificationCenter& center() const { return m_center; }

    QCoro::Task<> requestPermission();
    // Mirrors the system's permission into the setting; where the system
    // keeps none, the user's own choice stays as stored.
    QCoro::Task<> checkPermissionStatus();

    void scheduleNotification(const MKTask& task);
    void rescheduleAll(const QList<MKTask>& tasks);
    // Withdraws the pending reminders of the given task ids.
    void removeReminders(const QStringList& taskIds);

    void scheduleDailyDigests();
    static QString digestIdentifier(int n);

    void updateBadgeCount(int overdue, int todayUncompleted);

    void setConsoleSink(ConsoleSink sink) { m_console = std::move(sink); }

private:
    void print(const QString& line) const;

    NotificationCenter& m_center;
    Settings& m_settings;
    const Clock& m_clock;
    ConsoleSink m_console;
};

} // namespace mk
