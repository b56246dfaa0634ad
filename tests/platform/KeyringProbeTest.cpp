#include "platform/KeychainSecureStorage.h"
#include "platform/KeyringProbe.h"
#include "platform/SecureStorage.h"
#include "platform/SessionSecureStorage.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

#include <atomic>

namespace mk::test {
namespace {

// A keyring on the bus that takes every call and never answers, like one
// waiting for the user to choose a password.
class SilentKeyring final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

// The real probe and the real storage, on a private session bus whose
// keyring never answers.
class SilentKeyringTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!bus.start(&why))
            GTEST_SKIP() << why.toStdString();
        const QByteArray address = bus.address().toUtf8();
        // Each test runs in its own process, before anything opened the
        // session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        keyring = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("mk-keyring")));
        ASSERT_TRUE(keyring->registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        // Whichever keyring QtKeychain picks (the Secret Service through
        // libsecret, or the KDE wallet), it is this silent one.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_SESSION_VERSION", "5");
        for (const QString& name : keyringServiceNames())
            ASSERT_TRUE(keyring->registerService(name));
    }

    void TearDown() override
    {
        keyring.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mk-keyring"));
        // The keyring library's bus connection ends the process (SIGTERM) when
        // its bus goes, as a desktop app should at logout; this bus goes
        // with the test.
        std::signal(SIGTERM, SIG_IGN);
        bus.stop();
        TempDirTest::TearDown();
    }

    PrivateBus bus;
    SilentKeyring silent;
    std::unique_ptr<QDBusConnection> keyring;
};

// A keyring that is on the bus is waited for however long it takes: a
// keyring asking the user to unlock it answers when the user does. Only once
// it leaves the bus is there no keyring, and that is told at once.
TEST_F(SilentKeyringTest, TheProbeWaitsWhileTheKeyringIsOnTheBusAndStopsWhenItLeaves)
{
    KeychainKeyringProbe probe;
    std::optional<bool> answer;
    QObject::connect(&probe, &KeyringProbe::finished, [&answer](bool answers) { answer = answers; });
    probe.start();
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.calls > 0; }, 10000));
    // Past what any fixed deadline of a few seconds would have allowed.
    EXPECT_FALSE(QTest::qWaitFor([&] { return answer.has_value(); }, 3000));

    QElapsedTimer clock;
    clock.start();
    for (const QString& name : keyringServiceNames())
        ASSERT_TRUE(keyring->unregisterService(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(*answer);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(SilentKeyringTest, TheAppsStorageServesSecretsWhileTheKeyringIsSilent)
{
    auto storage = SecureStorage::create();
    auto* session = dynamic_cast<SessionSecureStorage*>(storage.get());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->backend(), SessionSecureStorage::Backend::undecided);
    ASSERT_TRUE(storage->set(QStringLiteral("svc"), QStringLiteral("install"), "id-1").isOk());
    EXPECT_EQ(storage->get(QStringLiteral("svc"), QStringLiteral("install")).value, QByteArray("id-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.calls > 0; }, 10000));
    EXPECT_EQ(session->backend(), SessionSecureStorage::Backend::undecided);
}

// Asking the keyring runs no event loop on the caller's thread: on the GUI
// thread a nested loop runs whatever the caller had queued, such as the
// delete of a widget a window being shown is about to touch. A silent
// keyring is waited for while it is on the bus; once it is gone the call
// fails as unreachable, within a presence check of it.
TEST_F(SilentKeyringTest, AskingTheKeyringNeverRunsTheCallersEventLoop)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> presenceChecks = 0;
    KeychainSecureStorage storage(
        [&] {
            ++presenceChecks;
            return clock.elapsed() < 600;
        },
        std::chrono::milliseconds(100));
    int wakes = 0;
    const auto watch = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                        [&wakes] { ++wakes; });
    bool queuedRan = false;
    QTimer::singleShot(0, [&queuedRan] { queuedRan = true; });
    const SecretResult read = storage.get(QStringLiteral("svc"), QStringLiteral("install"));
    const qint64 waited = clock.elapsed();
    const SecretResult write = storage.set(QStringLiteral("svc"), QStringLiteral("install"), "id-1");
    QObject::disconnect(watch);
    EXPECT_TRUE(read.isFailed());
    EXPECT_TRUE(read.unreachable);
    EXPECT_TRUE(write.isFailed());
    EXPECT_GE(waited, 600);
    EXPECT_GT(presenceChecks, 3);
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(wakes, 0);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.calls > 0; }, 5000));
}

} // namespace
} // namespace mk::test
