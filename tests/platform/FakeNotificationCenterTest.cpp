/*
 * Checks that FakeNotificationCenter keeps pending requests by identifier while also recording
 * every call, so other tests can look at both the outcome and the history. Errors and
 * authorization answers are set beforehand and come back from later calls. Notifications go out
 * when a test calls fire() with an identifier, and no clock is involved.
 */
#include "testkit/platform/FakeNotificationCenter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mk;

namespace {

// Starts from a daily 08:00 trigger and overrides its repeat flag, so by default the request is a
// one-shot.
NotificationRequest request(const QString& id, const QString& title = QStringLiteral("t"), bool repeats = false)
{
    CalendarTrigger trigger = CalendarTrigger::daily(8, 0);
    trigger.repeats = repeats;
    return NotificationRequest{id, title, QStringLiteral("b"), true, trigger};
}

} // namespace

TEST(FakeNotificationCenter, RecordsCallsAndKeepsPendingRequestsLikeTheRealOne)
{
    FakeNotificationCenter center;
    center.add(request(QStringLiteral("a")));
    center.add(request(QStringLiteral("b")));
    center.add(request(QStringLiteral("a"), QStringLiteral("replaced")));
    center.removePending({QStringLiteral("b")});

    ASSERT_EQ(center.pendingRequests().size(), 1);
    EXPECT_EQ(center.pendingRequests()[0].title, QStringLiteral("replaced"));
    // The record counts calls, not entries: "a", "b" and the second "a" make three, although only
    // one request is pending.
    EXPECT_EQ(center.addedRequests().size(), 3);
    EXPECT_EQ(center.removeCalls(), (QList<QStringList>{{QStringLiteral("b")}}));

    center.removeAllPending();
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_EQ(center.removeAllCount(), 1);
}

TEST(FakeNotificationCenter, FailsAndAnswersAsTold)
{
    FakeNotificationCenter center;
    center.setAddError(NotificationError{QStringLiteral("nope")});
    const auto error = center.add(request(QStringLiteral("a")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("nope"));
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    // A refused request is still recorded as an attempt, but it never becomes pending.
    EXPECT_EQ(center.addedRequests().size(), 1);

    EXPECT_EQ(center.authorizationStatus(), NotificationAuthorization::NotDetermined);
    center.setAuthorizationAnswer(false);
    EXPECT_FALSE(QCoro::waitFor(center.requestAuthorization()).granted);
    EXPECT_EQ(center.authorizationStatus(), NotificationAuthorization::Denied);
    center.setAuthorizationError(NotificationError{QStringLiteral("broken")});
    EXPECT_TRUE(QCoro::waitFor(center.requestAuthorization()).error);
    // The request that ended in an error counts as well as the one that was denied.
    EXPECT_EQ(center.authorizationRequestCount(), 2);

    QSignalSpy badge(&center, &NotificationCenter::badgeCountChanged);
    center.setBadgeCount(5);
    center.setBadgeError(NotificationError{QStringLiteral("no badge")});
    // The failed call leaves the count at 5 and emits nothing, yet 7 is still recorded among the
    // attempts.
    EXPECT_TRUE(center.setBadgeCount(7));
    EXPECT_EQ(center.badgeCount(), 5);
    EXPECT_EQ(center.badgeCounts(), (QList<int>{5, 7}));
    EXPECT_EQ(badge.count(), 1);
}

TEST(FakeNotificationCenter, FiringDeliversAndRetiresOneShots)
{
    FakeNotificationCenter center;
    center.add(request(QStringLiteral("once")));
    center.add(request(QStringLiteral("daily"), QStringLiteral("t"), true));
    QSignalSpy delivered(&center, &NotificationCenter::delivered);

    EXPECT_TRUE(center.fire(QStringLiteral("once")));
    EXPECT_TRUE(center.fire(QStringLiteral("daily")));
    // The first firing retired the one-shot, so the identifier is no longer known and firing it
    // again reports false. The repeating request stays pending after its own firing.
    EXPECT_FALSE(center.fire(QStringLiteral("once")));
    EXPECT_EQ(delivered.count(), 2);
    EXPECT_FALSE(center.pending(QStringLiteral("once")));
    EXPECT_TRUE(center.pending(QStringLiteral("daily")));
}
