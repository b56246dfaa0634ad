/*
 * Checks how DesktopNotificationCenter schedules, replaces, drops and delivers reminders while the
 * test controls the time and no session bus can be reached. The fixture starts a fake clock at
 * 07:00 Berlin time on 10 January 2026 and passes its address to the centre, so every expected
 * fire date is exact. Tests add requests, move the clock, call deliverDue() and compare the
 * delivered signals with what is still pending. One test leaves out deliverDue() and lets the
 * centre's own timer do the work.
 */
#include "platform/DesktopNotificationCenter.h"
#include "testkit/platform/FakeClock.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mk;

namespace {

// A named zone keeps the wall-clock expectations the same whatever zone the test machine is set
// to.
const QTimeZone berlin("Europe/Berlin");

Timestamp local(int y, int mo, int d, int h, int mi)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), berlin));
}

NotificationRequest request(const QString& id, CalendarTrigger trigger,
                            const QString& title = QStringLiteral("Marrowick"))
{
    return NotificationRequest{id, title, QStringLiteral("Check your tasks for today"), true, trigger};
}

QStringList ids(const QList<NotificationRequest>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out << r.identifier;
    return out;
}

// CI has no session bus; tests never use a developer's real one either.
QDBusConnection noBus()
{
    // The socket path does not exist, so this yields a connection object that is not connected,
    // which is the state the centre has to cope with.
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/marrowick-test-bus"),
                                         QStringLiteral("marrowick-no-bus"));
}

// A Qt message handler is a plain function pointer and cannot capture a test's locals, so what it
// collects lives at namespace scope and has to be cleared before each use.
QStringList warnings;
QStringList notes;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
    else if (type == QtInfoMsg)
        notes << message;
}

class DesktopNotificationCenterTest : public ::testing::Test {
protected:
    // Declared before the centre because the centre is built with its address; members are
    // destroyed in reverse order, so the clock also outlives the centre.
    FakeClock clock{local(2026, 1, 10, 7, 0)};
    DesktopNotificationCenter center{DesktopNotificationOptions{&clock, berlin, noBus()}};
};

} // namespace

TEST_F(DesktopNotificationCenterTest, SchedulesDailyAndOneShotTriggersFromTheClock)
{
    // A result that tests true is an error, so ASSERT_FALSE means the request was accepted.
    ASSERT_FALSE(center.add(request(QStringLiteral("daily-digest-1"), CalendarTrigger::daily(8, 0))));
    ASSERT_FALSE(center.add(request(QStringLiteral("task-1"),
                                    CalendarTrigger::once(QDateTime(QDate(2026, 1, 12), QTime(13, 45), berlin)))));

    // It is 07:00, so today's 08:00 is still ahead and the first firing falls on the same day.
    EXPECT_EQ(center.nextFireDate(QStringLiteral("daily-digest-1")), local(2026, 1, 10, 8, 0));
    EXPECT_EQ(center.nextFireDate(QStringLiteral("task-1")), local(2026, 1, 12, 13, 45));
    EXPECT_EQ(ids(center.pendingRequests()), (QStringList{"daily-digest-1", "task-1"}));
    EXPECT_EQ(center.authorizationStatus(), NotificationAuthorization::Authorized);
}

TEST_F(DesktopNotificationCenterTest, AddingAnExistingIdentifierReplacesItAndRemovalIsByIdentifier)
{
    center.add(request(QStringLiteral("a"), CalendarTrigger::daily(8, 0)));
    center.add(request(QStringLiteral("b"), CalendarTrigger::daily(9, 0)));
    center.add(request(QStringLiteral("c"), CalendarTrigger::daily(10, 0)));
    center.add(request(QStringLiteral("a"), CalendarTrigger::daily(6, 30), QStringLiteral("New title")));

    const auto pending = center.pendingRequests();
    // Replacing "a" leaves it in first place, although it is now the last of the three to fire.
    EXPECT_EQ(ids(pending), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(pending[0].title, QStringLiteral("New title"));
    // 06:30 has already passed at 07:00, so the replacement first fires on the 11th.
    EXPECT_EQ(center.nextFireDate(QStringLiteral("a")), local(2026, 1, 11, 6, 30));

    // An identifier that was never added is skipped without disturbing the removal of the others.
    center.removePending({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("unknown")});
    EXPECT_EQ(ids(center.pendingRequests()), (QStringList{"b"}));
    center.removeAllPending();
    EXPECT_TRUE(center.pendingRequests().isEmpty());
}

TEST_F(DesktopNotificationCenterTest, AOneShotTriggerInThePastIsNotScheduledAndDropsItsPredecessor)
{
    const auto soon = CalendarTrigger::once(QDateTime(QDate(2026, 1, 10), QTime(9, 0), berlin));
    const auto past = CalendarTrigger::once(QDateTime(QDate(2026, 1, 10), QTime(7, 0), berlin)); // == now
    ASSERT_FALSE(center.add(request(QStringLiteral("task-1"), soon)));
    // A trigger that is not later than now is no error, yet nothing gets scheduled. The 09:00
    // request under the same identifier goes too, since the new request was meant to take its
    // place.
    EXPECT_FALSE(center.add(request(QStringLiteral("task-1"), past)));
    EXPECT_TRUE(center.pendingRequests().isEmpty());

    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    // Three hours on it is 10:00, past the 09:00 of the first request, so a predecessor left
    // behind would be delivered here.
    clock.advanceSeconds(3 * 3600);
    center.deliverDue();
    EXPECT_EQ(delivered.count(), 0);
}

TEST_F(DesktopNotificationCenterTest, RefusesTriggersWithoutValidComponents)
{
    // Three refusals: a trigger with no components set, an hour outside the day, and an empty
    // identifier with a good trigger. None may leave an entry behind.
    EXPECT_TRUE(center.add(request(QStringLiteral("x"), CalendarTrigger())));
    EXPECT_TRUE(center.add(request(QStringLiteral("x"), CalendarTrigger::daily(25, 0))));
    EXPECT_TRUE(center.add(request(QString(), CalendarTrigger::daily(8, 0))));
    EXPECT_TRUE(center.pendingRequests().isEmpty());
}

TEST_F(DesktopNotificationCenterTest, FiringDeliversOneShotsOnceAndMovesRepeatsOn)
{
    center.add(request(QStringLiteral("daily-digest-1"), CalendarTrigger::daily(8, 0)));
    center.add(
        request(QStringLiteral("task-1"), CalendarTrigger::once(QDateTime(QDate(2026, 1, 10), QTime(7, 30), berlin))));
    QSignalSpy delivered(&center, &NotificationCenter::delivered);

    clock.set(local(2026, 1, 10, 7, 29));
    center.deliverDue();
    EXPECT_EQ(delivered.count(), 0);

    clock.set(local(2026, 1, 10, 8, 0));
    center.deliverDue();
    ASSERT_EQ(delivered.count(), 2);
    // Delivery follows the due time, not the order of adding: the task was due at 07:30 and the
    // digest at 08:00, though the digest was added first.
    EXPECT_EQ(delivered[0][0].value<NotificationRequest>().identifier, QStringLiteral("task-1"));
    EXPECT_EQ(delivered[1][0].value<NotificationRequest>().identifier, QStringLiteral("daily-digest-1"));
    EXPECT_EQ(ids(center.pendingRequests()), (QStringList{"daily-digest-1"}));
    // The clock stands at exactly 08:00, which counts as due, so the next firing must be strictly
    // later or the same one would come round again.
    EXPECT_EQ(center.nextFireDate(QStringLiteral("daily-digest-1")), local(2026, 1, 11, 8, 0));

    // Days missed while asleep collapse into one firing.
    clock.set(local(2026, 1, 14, 9, 0));
    // The 08:00 firings of the 11th to the 14th were all missed, yet the count only goes from 2 to
    // 3. The next date is worked out from the present time, 09:00 on the 14th, which gives the
    // 15th.
    center.deliverDue();
    EXPECT_EQ(delivered.count(), 3);
    EXPECT_EQ(center.nextFireDate(QStringLiteral("daily-digest-1")), local(2026, 1, 15, 8, 0));
}

TEST_F(DesktopNotificationCenterTest, TheTimerFiresWhatCameDue)
{
    center.add(
        request(QStringLiteral("task-1"), CalendarTrigger::once(QDateTime(QDate(2026, 1, 10), QTime(7, 1), berlin))));
    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    // Fake time is now 07:02, past the 07:01 trigger. Without a deliverDue() call the delivery has
    // to come from the timer, while qWaitFor runs the event loop for up to two seconds of real
    // time.
    clock.advanceSeconds(120);
    center.add(request(QStringLiteral("other"), CalendarTrigger::daily(12, 0))); // re-arms the timer
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 1; }, 2000));
}

// No session bus is a normal bare desktop: one plain line, never a warning.
TEST_F(DesktopNotificationCenterTest, WorksWithoutASessionBusAndSaysSoOnce)
{
    warnings.clear();
    notes.clear();
    // The handler is global to the process. Only EXPECT checks stand between here and the restore
    // below, so a failing check cannot return early and leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    center.add(request(QStringLiteral("daily-digest-1"), CalendarTrigger::daily(8, 0)));
    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    QSignalSpy badge(&center, &NotificationCenter::badgeCountChanged);

    // Two firings, on the 10th and the 11th, so a note logged for each delivery would show up as
    // two lines.
    for (int day = 10; day <= 11; ++day) {
        clock.set(local(2026, 1, day, 8, 0));
        center.deliverDue();
    }
    EXPECT_FALSE(center.setBadgeCount(5));
    EXPECT_FALSE(center.setBadgeCount(0));
    // A negative count is refused. It neither changes the stored count, which stays 0, nor emits a
    // signal, so only 5 and 0 are announced.
    EXPECT_TRUE(center.setBadgeCount(-1));
    qInstallMessageHandler(previous);

    EXPECT_EQ(delivered.count(), 2);
    EXPECT_EQ(ids(center.pendingRequests()), (QStringList{"daily-digest-1"}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    ASSERT_EQ(notes.size(), 1) << notes.join(u'\n').toStdString();
    EXPECT_EQ(notes.first(),
              QStringLiteral("No D-Bus session bus, so no desktop notifications; reminders show inside the app only."));
    EXPECT_EQ(center.badgeCount(), 0);
    ASSERT_EQ(badge.count(), 2);
    EXPECT_EQ(badge[0][0].toInt(), 5);
}

TEST_F(DesktopNotificationCenterTest, AuthorizationIsGrantedAtOnce)
{
    const auto result = QCoro::waitFor(center.requestAuthorization());
    EXPECT_TRUE(result.granted);
    EXPECT_FALSE(result.error);
}
