#include "platform/DesktopNotificationCenter.h"
#include "support/PrivateBus.h"
#include "testkit/platform/FakeClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace mk;

namespace {

// A desktop notification server on a private bus: answers Notify with
// increasing ids and remembers what each call asked for.
class NotificationServerStandIn final : public QDBusVirtualObject {
public:
    struct Shown {
        uint id;
        QString summary;
        QStringList actions;
    };

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == u"GetCapabilities") {
            connection.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
            return true;
        }
        if (message.member() == u"Notify") {
            const QVariantList args = message.arguments();
            // In the Notify call, argument 3 is the summary and argument 5 the action list. Ids
            // count up from 41, so the first is 41 and the second 42.
            shown.append({++m_lastId, args.value(3).toString(), args.value(5).toStringList()});
            connection.send(message.createReply(m_lastId));
            return true;
        }
        return false;
    }

    QList<Shown> shown;

private:
    uint m_lastId = 40;
};

class NotificationClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A bus of our own: the machine's may start a notification daemon
        // of its own for the name the stand-in gives up below.
        QString why;
        // Without a private bus the tests are skipped, not failed. TearDown still runs then, which
        // is why it checks whether the server exists.
        if (!bus.start(&why))
            GTEST_SKIP() << why.toStdString();
        address = bus.address();

        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("mk-server")));
        ASSERT_TRUE(server->isConnected());
        // The object is registered before the name is claimed, so anyone who finds the name on the
        // bus also finds the object behind it.
        ASSERT_TRUE(server->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn));
        ASSERT_TRUE(server->registerService(QStringLiteral("org.freedesktop.Notifications")));
        center = std::make_unique<DesktopNotificationCenter>(DesktopNotificationOptions{
            &clock, QTimeZone::utc(), QDBusConnection::connectToBus(address, QStringLiteral("mk-client"))});
        connect();
    }

    void TearDown() override
    {
        // The centre goes first, while its connection and the clock it points to are still there.
        center.reset();
        if (server) {
            server->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            server.reset();
        }
        // Qt keeps named connections until they are disconnected by name. Left in place, the next
        // test's connectToBus() would get this old connection, whose bus is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("mk-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("mk-client"));
        bus.stop();
    }

    void connect()
    {
        QObject::connect(center.get(), &NotificationCenter::answered,
                         [this](const QString& identifier) { answered << identifier; });
    }

    // Fires a one-shot request at once and waits until the server showed it.
    uint fire(const QString& identifier)
    {
        const qsizetype before = standIn.shown.size();
        // The trigger lies 60 seconds ahead because a time that is not in the future would not be
        // scheduled; moving the clock by 61 seconds then makes it due.
        const QDateTime at = clock.now().toDateTime().toUTC().addSecs(60);
        // Only EXPECT works here, as gtest's ASSERT macros need a function that returns void.
        EXPECT_FALSE(center->add(
            NotificationRequest{identifier, identifier, QStringLiteral("body"), false, CalendarTrigger::once(at)}));
        clock.advanceSeconds(61);
        center->deliverDue();
        // Compares with the count taken before, so that an earlier notification cannot end the
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return standIn.shown.size() > before; }, 5000));
        return standIn.shown.isEmpty() ? 0 : standIn.shown.last().id;
    }

    void invoke(uint id, const QString& key)
    {
        // Sent from the server's connection, as a real notification server would announce a click:
        // the notification's id, then the key of the chosen action.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        ASSERT_TRUE(server->send(signal));
    }

    test::PrivateBus bus;
    QString address;
    NotificationServerStandIn standIn;
    std::unique_ptr<QDBusConnection> server;
    FakeClock clock{Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 10), QTime(7, 0), QTimeZone::utc()))};
    std::unique_ptr<DesktopNotificationCenter> center;
    QStringList answered;
};

QStringList loggedInfo;
QStringList loggedWarnings;
void collectLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtInfoMsg)
        loggedInfo << message;
    else if (type == QtWarningMsg || type == QtCriticalMsg)
        loggedWarnings << message;
}

// A bus without a notification server (a bare window manager): said once, in
// plain words and at info level, however many notifications come due.
TEST_F(NotificationClickTest, ABusWithoutANotificationServerIsSaidOncePlainly)
{
    // Only the name is given up; the connection and its object stay. The centre therefore has a
    // working bus on which nobody answers to the notification name.
    ASSERT_TRUE(server->unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    loggedInfo.clear();
    loggedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    // Each round takes its trigger from the moved clock: due at 07:01:00 and fired at 07:01:01,
    // then due at 07:02:01, and so on.
    for (int i = 0; i < 3; ++i) {
        const QDateTime at = clock.now().toDateTime().toUTC().addSecs(60);
        EXPECT_FALSE(center->add(NotificationRequest{QStringLiteral("task-%1").arg(i), QStringLiteral("Title"),
                                                     QStringLiteral("body"), false, CalendarTrigger::once(at)}));
        clock.advanceSeconds(61);
        center->deliverDue();
    }
    // The result is kept and asserted only after the handler is restored, because a failing ASSERT
    // returns from the test at once.
    const bool said = QTest::qWaitFor([] { return !loggedInfo.isEmpty(); }, 5000);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(said);
    EXPECT_EQ(loggedInfo, QStringList{QStringLiteral(
                              "No desktop notification service is running; reminders show inside the app only.")});
    EXPECT_TRUE(loggedWarnings.isEmpty()) << loggedWarnings.join(u'\n').toStdString();
    EXPECT_TRUE(standIn.shown.isEmpty());
}

TEST_F(NotificationClickTest, AClickOnOurNotificationIsReportedAsAnswered)
{
    const uint taskId = fire(QStringLiteral("task-1"));
    const uint digestId = fire(QStringLiteral("daily-digest-1"));
    ASSERT_EQ(standIn.shown.size(), 2);
    // Actions are listed as pairs of key and label: "default" is the key that comes back on a
    // click, "Open" the text for the user.
    EXPECT_EQ(standIn.shown[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));

    // Another application's notification, and another action of ours, are
    // not answers; then the user clicks the task's notification.
    invoke(taskId + 100, QStringLiteral("default"));
    // The id is ours but the key is not "default". The signal before it had the right key but an
    // id, 141, that was never handed out, so id and key are each shown to matter.
    invoke(digestId, QStringLiteral("snooze"));
    invoke(taskId, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !answered.isEmpty(); }, 5000));
    // Signals from one sender arrive in order, so the two before were
    // already heard and dropped.
    EXPECT_EQ(answered, QStringList{QStringLiteral("task-1")});
    // The ignored "snooze" and the click on the other notification have not used up the digest's
    // id; its own click still counts.
    invoke(digestId, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answered.size() == 2; }, 5000));
    EXPECT_EQ(answered, (QStringList{QStringLiteral("task-1"), QStringLiteral("daily-digest-1")}));
}

} // namespace
