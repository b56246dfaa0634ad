/*
 * Checks how tasks and settings turn into desktop reminders, daily digests, a badge and a stored
 * permission. The service gets a fake notification center, a fake clock and a settings object.
 * Tests change the settings or the center's answers, call the service, and then look at the
 * pending requests, the recorded add and remove calls and the printed lines. The last test swaps
 * in the real desktop center to check behaviour on a system without permissions per application.
 */
#include "Records.h"
#include "platform/Clock.h"
#include "platform/DesktopNotificationCenter.h"
#include "platform/Settings.h"
#include "store/NotificationService.h"
#include "support/QtPrinters.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/FakeClock.h"
#include "testkit/platform/FakeNotificationCenter.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// Berlin, English texts; "now" is 10:00 local on 10 March 2026.
class NotificationServiceTest : public ::testing::Test {
protected:
    // Notifications are switched on here because the service schedules nothing while the key is
    // off. The sink collects the printed failures so that tests can compare them.
    void SetUp() override
    {
        settings.set(NotificationService::kEnabledKey, true);
        service.setConsoleSink([this](const QString& line) { console.append(line); });
    }

    // The default due date is 12:00 in Berlin, but that hour does not set the reminder: dueTime
    // does, or 09:00 local time when there is none.
    MKTask dueTask(const QString& id, std::optional<QString> dueTime, std::optional<qint64> minutes,
                   Timestamp due = utc(2026, 3, 10, 11))
    {
        MKTask t = makeTask(id, QStringLiteral("Call the bank"), clock.now());
        t.dueDate = due;
        t.dueTime = std::move(dueTime);
        t.reminderMinutes = minutes;
        return t;
    }

    // The local wall clock the request fires at, as "yyyy-MM-dd HH:mm".
    static QString fireText(const NotificationRequest& r)
    {
        // Dereferences five optional parts, so it suits one-time triggers with a full date and
        // time. The parts are padded with zeros to compare as fixed-width text.
        return QStringLiteral("%1-%2-%3 %4:%5")
            .arg(*r.trigger.year, 4, 10, QChar(u'0'))
            .arg(*r.trigger.month, 2, 10, QChar(u'0'))
            .arg(*r.trigger.day, 2, 10, QChar(u'0'))
            .arg(*r.trigger.hour, 2, 10, QChar(u'0'))
            .arg(*r.trigger.minute, 2, 10, QChar(u'0'));
    }

    TimeZonePin zone{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US")};
    // 9:00 UTC is 10:00 in Berlin, as summer time has not begun on 10 March.
    FakeClock clock{utc(2026, 3, 10, 9)};
    FakeNotificationCenter center;
    Settings settings;
    // Declared after the center, settings and clock it is built from: members are constructed in
    // this order and destroyed in reverse, so the service goes before them.
    NotificationService service{center, settings, clock};
    QStringList console;
};

struct ReminderCase {
    const char* name;
    std::optional<QString> dueTime;
    std::optional<qint64> minutes;
    const char* fires;
    const char* body;
};

} // namespace

TEST_F(NotificationServiceTest, ReminderFiresAtTheDueMomentLessTheLeadTime)
{
    // A lead of 15 minutes moves 14:00 to 13:45. A due time that is not two non-empty pieces
    // around one colon counts as none, giving 09:00 and "Due today"; a lead of 30 then gives
    // 08:30. The hour is not limited to 23: "25:10" on 11 March becomes 01:10 on 12 March. A lead
    // of -5 does not move the moment, though the text still shows it.
    const std::vector<ReminderCase> cases = {
        {"lead time", QStringLiteral("14:00"), 15, "2026-03-10 13:45", "Due in 15 min at 2:00 PM"},
        {"no lead time", QStringLiteral("14:00"), std::nullopt, "2026-03-10 14:00", "Due at 2:00 PM"},
        {"zero lead time", QStringLiteral("14:00"), 0, "2026-03-10 14:00", "Due at 2:00 PM"},
        {"negative lead time stays at the due moment", QStringLiteral("14:00"), -5, "2026-03-10 14:00",
         "Due in -5 min at 2:00 PM"},
        {"no due time", std::nullopt, std::nullopt, "2026-03-11 09:00", "Due today"},
        {"no due time with lead", std::nullopt, 30, "2026-03-11 08:30", "Due today"},
        {"three pieces", QStringLiteral("9:30:15"), std::nullopt, "2026-03-11 09:00", "Due today"},
        {"no colon", QStringLiteral("930"), std::nullopt, "2026-03-11 09:00", "Due today"},
        {"one piece", QStringLiteral(":30"), std::nullopt, "2026-03-11 09:00", "Due today"},
        {"leading zeros", QStringLiteral("09:05"), std::nullopt, "2026-03-11 09:05", "Due at 9:05 AM"},
        {"hour carries over", QStringLiteral("25:10"), std::nullopt, "2026-03-12 01:10", "Due at 1:10 AM"},
    };
    for (const ReminderCase& c : cases) {
        // Due tomorrow unless the case needs today (14:00 today is still ahead).
        const Timestamp due = c.dueTime == QStringLiteral("14:00") ? utc(2026, 3, 10, 11) : utc(2026, 3, 11, 11);
        // The case's name serves as the task id, and the request is looked up under that same id.
        service.scheduleNotification(dueTask(QString::fromLatin1(c.name), c.dueTime, c.minutes, due));
        const auto r = center.pending(QString::fromLatin1(c.name));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(fireText(*r), QString::fromLatin1(c.fires)) << c.name;
        EXPECT_EQ(r->body, QString::fromLatin1(c.body)) << c.name;
        EXPECT_EQ(r->title, QStringLiteral("Call the bank")) << c.name;
        EXPECT_TRUE(r->sound) << c.name;
        EXPECT_FALSE(r->trigger.repeats) << c.name;
    }
}

TEST_F(NotificationServiceTest, ReminderIsWithdrawnWhenItCanNoLongerFire)
{
    // A valid reminder is scheduled before each change, so that there is something to withdraw.
    service.scheduleNotification(dueTask("a", QStringLiteral("14:00"), 15));
    ASSERT_TRUE(center.pending("a"));

    // Exactly -1 switches the reminder off, unlike the -5 in the table above, which still fires at
    // the due moment.
    MKTask off = dueTask("a", QStringLiteral("14:00"), -1);
    service.scheduleNotification(off);
    EXPECT_FALSE(center.pending("a")) << "reminder switched off";

    service.scheduleNotification(dueTask("a", QStringLiteral("14:00"), 15));
    MKTask cleared = dueTask("a", QStringLiteral("14:00"), 15);
    cleared.dueDate.reset();
    service.scheduleNotification(cleared);
    EXPECT_FALSE(center.pending("a")) << "due date cleared";

    // 10:00 now: a 10:00 reminder is not strictly later, a 10:01 one is.
    service.scheduleNotification(dueTask("a", QStringLiteral("14:00"), 15));
    service.scheduleNotification(dueTask("a", QStringLiteral("10:00"), std::nullopt));
    EXPECT_FALSE(center.pending("a")) << "fire moment is now";
    service.scheduleNotification(dueTask("a", QStringLiteral("10:01"), std::nullopt));
    EXPECT_TRUE(center.pending("a"));
    // Withdrawing a reminder is normal and prints nothing.
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(NotificationServiceTest, CompletedTasksAndDisabledNotificationsChangeNothing)
{
    service.scheduleNotification(dueTask("a", QStringLiteral("14:00"), 15));
    // Both the pending requests and the number of remove calls are kept, because a withdrawal
    // followed by an identical add would leave the pending requests looking the same.
    const auto before = center.pendingRequests();
    const auto calls = center.removeCalls().size();

    // The new time of 16:00 would show up in the pending request if the service had replaced it.
    MKTask done = dueTask("a", QStringLiteral("16:00"), std::nullopt);
    done.isCompleted = true;
    service.scheduleNotification(done);
    // For a single task the switched-off setting means no action at all, so the old reminder
    // stays; rescheduleAll, tested next, does withdraw in that case.
    settings.set(NotificationService::kEnabledKey, false);
    service.scheduleNotification(dueTask("a", QStringLiteral("16:00"), std::nullopt));

    EXPECT_EQ(center.pendingRequests(), before);
    EXPECT_EQ(center.removeCalls().size(), calls);
}

TEST_F(NotificationServiceTest, RescheduleAllWithdrawsThenSchedulesOpenDueTasks)
{
    MKTask open = dueTask("open", QStringLiteral("14:00"), std::nullopt);
    MKTask done = dueTask("done", QStringLiteral("14:00"), std::nullopt);
    MKTask undated = dueTask("undated", std::nullopt, std::nullopt);
    undated.dueDate.reset();
    // Scheduled while the task is still open, so that a reminder exists for rescheduleAll to
    // withdraw once the task is completed.
    service.scheduleNotification(done);
    done.isCompleted = true;

    service.rescheduleAll({open, done, undated});
    // Index 1 is the second remove call, since scheduling the single task above already made one.
    // The ids go out in one call, in the order passed, including tasks that get no new reminder.
    EXPECT_EQ(center.removeCalls().value(1), (QStringList{"open", "done", "undated"}));
    EXPECT_TRUE(center.pending("open"));
    EXPECT_FALSE(center.pending("done"));

    // With notifications off the withdrawal still happens, but nothing is added in its place.
    settings.set(NotificationService::kEnabledKey, false);
    const auto added = center.addedRequests().size();
    service.rescheduleAll({open});
    EXPECT_FALSE(center.pending("open"));
    EXPECT_EQ(center.addedRequests().size(), added);

    const auto pendingBefore = center.pendingRequests();
    // An empty list still makes a remove call, with no ids in it, and leaves the pending requests
    // as they were.
    service.rescheduleAll({});
    EXPECT_EQ(center.removeCalls().last(), QStringList{});
    EXPECT_EQ(center.pendingRequests(), pendingBefore);
}

TEST_F(NotificationServiceTest, DailyDigestsFollowTheSettings)
{
    settings.set("dailyDigest1Enabled", true);
    // No minute is set for the first digest, and the trigger expected below is 8:00, so a missing
    // minute counts as 0.
    settings.set("dailyDigest1Hour", 8);
    settings.set("dailyDigest2Enabled", false);
    settings.set("dailyDigest2Hour", 12);
    settings.set("dailyDigest3Enabled", true);
    settings.set("dailyDigest3Hour", 17);
    settings.set("dailyDigest3Minute", 45);
    // Stands for a digest scheduled while its setting was still on. The service has to withdraw it
    // now that the setting is off.
    center.add({"daily-digest-2", "Marrowick", "old", true, CalendarTrigger::daily(12, 0)});

    service.scheduleDailyDigests();
    EXPECT_FALSE(center.pending("daily-digest-2"));
    const auto first = center.pending("daily-digest-1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("Marrowick"));
    EXPECT_EQ(first->body, QStringLiteral("Check your tasks for today"));
    EXPECT_EQ(first->trigger, CalendarTrigger::daily(8, 0));
    EXPECT_EQ(center.pending("daily-digest-3")->trigger, CalendarTrigger::daily(17, 45));

    // Switching notifications off overrides the digests' own settings: the pending ones are
    // withdrawn and none are added.
    settings.set(NotificationService::kEnabledKey, false);
    const auto added = center.addedRequests().size();
    service.scheduleDailyDigests();
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_EQ(center.addedRequests().size(), added);
}

TEST_F(NotificationServiceTest, FailuresArePrintedAndNeverRaised)
{
    center.setAddError(NotificationError{"quota"});
    // Only the second digest is enabled. The other two have no setting and produce no failure line
    // below, so a missing setting counts as off.
    settings.set("dailyDigest2Enabled", true);
    service.scheduleNotification(dueTask("a", QStringLiteral("14:00"), std::nullopt));
    service.scheduleDailyDigests();
    center.setBadgeError(NotificationError{"no dock"});
    // One failure does not stop later calls: the lines appear in the order of the three calls.
    service.updateBadgeCount(1, 1);
    EXPECT_EQ(console, (QStringList{"Failed to schedule notification: quota",
                                    "Failed to schedule daily digest 2: quota", "Failed to set badge count: no dock"}));
}

TEST_F(NotificationServiceTest, BadgeShowsTheSumWhateverTheSetting)
{
    // The badge does not depend on the notifications setting, so 2 and 3 still show as 5, and 0
    // and 0 as 0.
    settings.set(NotificationService::kEnabledKey, false);
    service.updateBadgeCount(2, 3);
    EXPECT_EQ(center.badgeCount(), 5);
    service.updateBadgeCount(0, 0);
    EXPECT_EQ(center.badgeCount(), 0);
}

TEST_F(NotificationServiceTest, PermissionIsMirroredInTheSettings)
{
    center.setAuthorizationAnswer(false);
    // Waits for the coroutine to finish, so the setting is written before it is read.
    QCoro::waitFor(service.requestPermission());
    // The fallback is the opposite of the expected value, so the check passes only if false was
    // really stored and not when the key is missing.
    EXPECT_FALSE(settings.boolValue(NotificationService::kEnabledKey, true));

    center.setAuthorizationAnswer(true);
    QCoro::waitFor(service.requestPermission());
    EXPECT_TRUE(settings.boolValue(NotificationService::kEnabledKey));

    // An error counts as a refusal: the setting, true from the step before, turns false and the
    // reason is printed.
    center.setAuthorizationError(NotificationError{"denied by policy"});
    QCoro::waitFor(service.requestPermission());
    EXPECT_FALSE(settings.boolValue(NotificationService::kEnabledKey, true));
    EXPECT_EQ(console, QStringList{"Notification permission error: denied by policy"});

    // Checking the status asks for nothing; it copies the center's current state into the setting,
    // in both directions.
    center.setAuthorizationStatus(NotificationAuthorization::Authorized);
    QCoro::waitFor(service.checkPermissionStatus());
    EXPECT_TRUE(settings.boolValue(NotificationService::kEnabledKey));
    center.setAuthorizationStatus(NotificationAuthorization::Denied);
    QCoro::waitFor(service.checkPermissionStatus());
    EXPECT_FALSE(settings.boolValue(NotificationService::kEnabledKey, true));
}

// A Linux desktop keeps no notification permission per application: the
// launch check and the settings section's check leave the user's choice, and
// a fresh install starts with notifications off.
TEST_F(NotificationServiceTest, WithoutAnAppPermissionTheUsersChoiceStands)
{
    // The bus address points to a socket that does not exist, so the test does not depend on a
    // running desktop session or send anything to one.
    DesktopNotificationCenter desktop{DesktopNotificationOptions{
        &clock, std::nullopt,
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/marrowick-test-bus"),
                                      QStringLiteral("marrowick-no-bus"))}};
    // Starts without the enabled key, unlike the fixture's settings, to match a fresh install.
    Settings fresh;
    NotificationService onDesktop{desktop, fresh, clock};
    QCoro::waitFor(onDesktop.checkPermissionStatus());
    // The check must not write even a false: the key has to stay missing until the user chooses.
    EXPECT_FALSE(fresh.contains(NotificationService::kEnabledKey));
    EXPECT_FALSE(fresh.boolValue(NotificationService::kEnabledKey, false));

    QCoro::waitFor(onDesktop.requestPermission());
    EXPECT_TRUE(fresh.boolValue(NotificationService::kEnabledKey)) << "turning on is granted at once";
    QCoro::waitFor(onDesktop.checkPermissionStatus());
    EXPECT_TRUE(fresh.boolValue(NotificationService::kEnabledKey));

    fresh.set(NotificationService::kEnabledKey, false);
    // The request above was granted, yet a later check must not turn the setting back on over the
    // user's choice.
    QCoro::waitFor(onDesktop.checkPermissionStatus());
    EXPECT_FALSE(fresh.boolValue(NotificationService::kEnabledKey, true)) << "turned off stays off";
}
