#include "Records.h"
#include "StoreTest.h"
#include "support/WaitUntil.h"

#include <algorithm>

namespace mk::test {
namespace {

// The notification centre forgets its pending requests with the process: the
// store schedules them again from the data each time it starts listening.
class ReminderRestoreTest : public StoreTest {
protected:
    // The settings a user who turned on notifications and two digests keeps
    // on disk across restarts.
    static void turnOnNotifications(Settings& settings)
    {
        settings.set(NotificationService::kEnabledKey, true);
        settings.set(QStringLiteral("dailyDigest1Enabled"), true);
        settings.set(QStringLiteral("dailyDigest1Hour"), qint64(8));
        settings.set(QStringLiteral("dailyDigest2Enabled"), false);
        settings.set(QStringLiteral("dailyDigest3Enabled"), true);
        settings.set(QStringLiteral("dailyDigest3Hour"), qint64(19));
    }

    static QStringList pendingIds(const Session& s)
    {
        QStringList ids;
        for (const NotificationRequest& r : s.center->pendingRequests())
            ids << r.identifier;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    MKTask dueIn(const QString& id, qint64 days, const std::optional<QString>& projectId = std::nullopt)
    {
        MKTask t = makeTask(id, id, now());
        t.dueDate = now().addSeconds(days * 86400);
        t.dueTime = QStringLiteral("14:00");
        t.projectId = projectId;
        return t;
    }

    const QStringList expected{"daily-digest-1", "daily-digest-3", "mine", "shared"};
};

TEST_F(ReminderRestoreTest, ARestartSchedulesTheFutureRemindersOfOpenTasksAndTheDigestsAgain)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    put("mk_shared_projects/sp/tasks/shared", dueIn("shared", 2, QString("sp")).toFirestoreData());
    MKTask done = dueIn("done", 2);
    done.isCompleted = true;
    put("mk_users/ann/tasks/done", done.toFirestoreData());
    put("mk_users/ann/tasks/past", dueIn("past", -2).toFirestoreData());
    put("mk_users/ann/tasks/undated", makeTask("undated", "undated", now()).toFirestoreData());

    {
        Session& before = open("ann");
        turnOnNotifications(*before.settings);
        before.store->startListening();
        settle();
        ASSERT_TRUE(before.store->addTask(dueIn("mine", 3), false));
        settle();
        MK_TRY_COMPARE(pendingIds(before), expected);
        before.store->stopListening();
        settle();
        sessions.clear();
    }

    // The app starts again over the same data, with an empty centre.
    Session& after = open("ann");
    turnOnNotifications(*after.settings);
    after.store->startListening();
    MK_TRY_COMPARE(pendingIds(after), expected);
    const std::optional<NotificationRequest> mine = after.center->pending(QStringLiteral("mine"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->trigger.hour.value_or(-1), 14);

    // Signing out and in again starts listening anew: everything is back.
    after.store->stopListening();
    settle();
    after.center->removeAllPending();
    after.store->startListening();
    MK_TRY_COMPARE(pendingIds(after), expected);
}

TEST_F(ReminderRestoreTest, WithNotificationsOffNothingIsScheduledOrWithdrawn)
{
    put("mk_users/ann/tasks/mine", dueIn("mine", 3).toFirestoreData());
    Session& ann = open("ann");
    ann.store->startListening();
    MK_TRY_VERIFY(ann.store->hasLoadedInitialData());
    settle();
    EXPECT_TRUE(ann.center->pendingRequests().isEmpty());
    EXPECT_TRUE(ann.center->removeCalls().isEmpty());
}

} // namespace
} // namespace mk::test
