#include "platform/KeychainSecureStorage.h"
#include "platform/KeyringProbe.h"
#include "platform/SecureStorage.h"
#include "platform/SessionSecureStorage.h"
#include "support/EventLoopGaps.h"
#include "support/TempDir.h"
#include "support/TestKeyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace mk::test {
namespace {

const QString kService = QStringLiteral("com.marrowick.account");

// The real storage, through QtKeychain and libsecret, against a Secret
// Service of the test's own (the test kit's stand-in, a program of its own)
// on a private session bus: one that is slow to wake, one whose unlock
// prompt the user answers late, one that goes away.
class SecretServiceKeyringTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!testKeyring.openBus(&why))
            GTEST_SKIP() << why.toStdString();
    }

    void TearDown() override
    {
        testKeyring.close();
        TempDirTest::TearDown();
    }

    bool startKeyring(const QStringList& options)
    {
        return testKeyring.start(QStringLiteral(MK_SECRET_SERVICE_STANDIN), options);
    }
    void stopKeyring() { testKeyring.kill(); }

    void controlKeyring(const QString& method, const QVariantList& arguments = {})
    {
        ASSERT_TRUE(testKeyring.control(method, arguments));
    }
    // The keyring sleeps again, as after a suspend: its next answer comes
    // `ms` after the next call.
    void putKeyringToSleep(int ms) { controlKeyring(QStringLiteral("Sleep"), {ms}); }

    // The app's storage as a launch makes it, once its backend is known.
    std::unique_ptr<SessionSecureStorage> launched(int withinMs)
    {
        auto storage = SecureStorage::create();
        auto* session = dynamic_cast<SessionSecureStorage*>(storage.get());
        if (!session)
            return nullptr;
        storage.release();
        std::unique_ptr<SessionSecureStorage> out(session);
        if (!QTest::qWaitFor([&] { return out->isDecided(); }, withinMs))
            return nullptr;
        return out;
    }

    TestKeyring testKeyring;
    QProcess& keyring = testKeyring.process();
};

// A keyring that takes 5 s to answer (waking up after a suspend) is waited
// for: at launch, and for a read once the launch is under way. The stored
// sign-in is found in the keyring, not missed and left to the files.
TEST_F(SecretServiceKeyringTest, AKeyringThatAnswersAfterFiveSecondsIsWaitedFor)
{
    ASSERT_TRUE(startKeyring({QStringLiteral("--answer-delay-ms=5000")}));
    QElapsedTimer clock;
    clock.start();
    auto storage = launched(60'000);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    EXPECT_GE(clock.elapsed(), 4500);
    ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-1").isOk());

    putKeyringToSleep(5000);
    clock.restart();
    const SecretResult read = storage->get(kService, QStringLiteral("session"));
    EXPECT_GE(clock.elapsed(), 4500);
    ASSERT_TRUE(read.isOk()) << read.error.toStdString();
    EXPECT_EQ(read.value, QByteArray("refresh-1"));
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    // Nothing went to the files.
    EXPECT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-2").isOk());
    auto files = SecureStorage::create(false);
    EXPECT_TRUE(files->get(kService, QStringLiteral("session")).isNotFound());
}

// The keyring locked itself (a suspend): reading shows its unlock prompt,
// which the user answers after 10 s. The read waits for the prompt.
TEST_F(SecretServiceKeyringTest, AReadWaitsForTheUnlockPromptTheUserAnswersAfterTenSeconds)
{
    ASSERT_TRUE(startKeyring({QStringLiteral("--prompt-ms=10000")}));
    auto storage = launched(30'000);
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-1").isOk());
    controlKeyring(QStringLiteral("Lock"));

    QElapsedTimer clock;
    clock.start();
    const SecretResult read = storage->get(kService, QStringLiteral("session"));
    EXPECT_GE(clock.elapsed(), 9500);
    ASSERT_TRUE(read.isOk()) << read.error.toStdString();
    EXPECT_EQ(read.value, QByteArray("refresh-1"));
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
}

// A keyring that goes away is absent: during the launch's probe, and in the
// middle of a read. Each is told at once, not after a wait, and the files
// serve from then on, with nothing older read back.
TEST_F(SecretServiceKeyringTest, AKeyringThatGoesAwayMidLaunchIsGivenUpForTheFiles)
{
    // Gone while the launch waits for it.
    ASSERT_TRUE(startKeyring({QStringLiteral("--answer-delay-ms=60000")}));
    auto pending = SecureStorage::create();
    auto* session = dynamic_cast<SessionSecureStorage*>(pending.get());
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->isDecided());
    ASSERT_TRUE(pending->set(kService, QStringLiteral("install"), "id-1").isOk());
    QElapsedTimer clock;
    clock.start();
    stopKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isDecided(); }, 10'000));
    EXPECT_LT(clock.elapsed(), 10'000);
    EXPECT_EQ(session->backend(), SessionSecureStorage::Backend::files);
    EXPECT_EQ(pending->get(kService, QStringLiteral("install")).value, QByteArray("id-1"));
    pending.reset();

    // Gone in the middle of a read, at a later launch of the login session.
    QFile::remove(SessionSecureStorage::defaultRememberedAnswerPath());
    ASSERT_TRUE(startKeyring({}));
    auto storage = launched(30'000);
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-1").isOk());
    putKeyringToSleep(60'000);
    // The keyring is stopped from another thread while this one waits, a
    // while after any fixed deadline of a couple of seconds would have run
    // out: the read waits for the keyring as long as it is there.
    std::thread stopper([this] {
        QThread::msleep(3000);
        ::kill(pid_t(keyring.processId()), SIGKILL);
    });
    clock.restart();
    const SecretResult read = storage->get(kService, QStringLiteral("session"));
    const qint64 waited = clock.elapsed();
    stopper.join();
    keyring.waitForFinished(5000);
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 10'000);
    EXPECT_TRUE(read.isFailed() || read.isNotFound());
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::files);
    ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-3").isOk());
    EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("refresh-3"));
}

// The keyring comes back at a later launch still holding the token it had
// before the files took over: the newer one from the files is read, and
// moves into the keyring; a removal made meanwhile stays removed.
TEST_F(SecretServiceKeyringTest, AKeyringThatComesBackNeverReturnsAnOlderToken)
{
    ASSERT_TRUE(startKeyring({}));
    {
        auto storage = launched(30'000);
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
        ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-1").isOk());
        ASSERT_TRUE(storage->set(kService, QStringLiteral("device-key"), "key-1").isOk());
    }
    // A launch that found no keyring wrote on in the files, and removed
    // the device key.
    {
        SessionSecureStorage::Parts parts;
        parts.files = SecureStorage::create(false);
        SessionSecureStorage filesOnly(std::move(parts));
        ASSERT_EQ(filesOnly.backend(), SessionSecureStorage::Backend::files);
        ASSERT_TRUE(filesOnly.set(kService, QStringLiteral("session"), "refresh-3").isOk());
        filesOnly.remove(kService, QStringLiteral("device-key"));
    }
    QFile::remove(SessionSecureStorage::defaultRememberedAnswerPath());
    auto storage = launched(30'000);
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("refresh-3"));
    EXPECT_TRUE(storage->get(kService, QStringLiteral("device-key")).isNotFound());
    // It moved: the keyring alone has it now, and a keyring write stays the
    // newest.
    EXPECT_TRUE(SecureStorage::create(false)->get(kService, QStringLiteral("session")).isNotFound());
    ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-4").isOk());
    EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("refresh-4"));
}

// Reading ahead never holds this thread, however the keyring takes its
// time: asleep for 4 s, an unlock prompt answered after 3 s, or killed 2 s
// into a read (then the files take over at once, and the reads ahead end).
TEST_F(SecretServiceKeyringTest, AReadAheadKeepsTheEventLoopTurningWhateverTheKeyringDoes)
{
    enum class Then { answersLate, prompts, goesAway };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"asleep", Then::answersLate}, {"prompting", Then::prompts}, {"gone", Then::goesAway}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(SessionSecureStorage::defaultRememberedAnswerPath());
        ASSERT_TRUE(startKeyring({QStringLiteral("--prompt-ms=3000")}));
        auto storage = launched(30'000);
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
        ASSERT_TRUE(storage->set(kService, QStringLiteral("session"), "refresh-1").isOk());
        ASSERT_TRUE(storage->set(kService, QStringLiteral("device-key"), "key-1").isOk());
        if (c.then == Then::prompts)
            controlKeyring(QStringLiteral("Lock"));
        else
            putKeyringToSleep(c.then == Then::answersLate ? 4000 : 60'000);

        EventLoopGaps gaps;
        if (c.then == Then::goesAway)
            QTimer::singleShot(2000, &keyring, [this] { ::kill(pid_t(keyring.processId()), SIGKILL); });
        bool done = false;
        storage->readAhead({{kService, QStringLiteral("session")}, {kService, QStringLiteral("device-key")}},
                           [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30'000));
        gaps.stop();
        const qint64 took = gaps.elapsedMs();
        EXPECT_GE(took, 1900);
        EXPECT_LT(gaps.longestMs(), 1000) << "the event loop stood still for " << gaps.longestMs() << " ms";
        if (c.then == Then::goesAway) {
            EXPECT_LT(took, 10'000);
            EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::files);
            EXPECT_FALSE(storage->get(kService, QStringLiteral("session")).isOk());
        } else {
            EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
            // Answered from what was read ahead: the keyring may sleep now.
            putKeyringToSleep(60'000);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("refresh-1"));
            EXPECT_EQ(storage->get(kService, QStringLiteral("device-key")).value, QByteArray("key-1"));
            EXPECT_LT(clock.elapsed(), 1000);
        }
        storage.reset();
        stopKeyring();
    }
}

// A keyring that leaves the bus while its answer is outstanding, with the
// call itself never failed (a name handed over, a process that hangs), is
// noticed by asking the bus daemon: the read ahead ends as unreachable.
TEST_F(SecretServiceKeyringTest, AReadAheadEndsWhenTheKeyringLeavesTheBusWithoutAnswering)
{
    ASSERT_TRUE(startKeyring({}));
    bool onBus = true;
    KeychainSecureStorage storage([&] { return onBus; }, std::chrono::milliseconds(50));
    ASSERT_TRUE(storage.set(kService, QStringLiteral("session"), "refresh-1").isOk());
    putKeyringToSleep(60'000);
    QTimer leaves;
    leaves.setSingleShot(true);
    QObject::connect(&leaves, &QTimer::timeout, [&] { onBus = false; });
    leaves.start(1000);
    QObject context;
    std::optional<SecretResult> answer;
    QElapsedTimer clock;
    clock.start();
    storage.getLater(kService, QStringLiteral("session"), &context, [&](SecretResult r) { answer = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20'000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(answer->isFailed());
    EXPECT_TRUE(answer->unreachable);
}

// The keyring was locked again (a login password changed, a suspend) and the
// user dismisses its unlock prompt. Whichever call meets the lock first (the
// launch's probe, a read ahead, a write of a new sign-in), that one prompt is
// the only one of the launch: the files serve from then on, the user is told
// once, and the next launch asks the keyring once more.
TEST_F(SecretServiceKeyringTest, ADismissedUnlockPromptIsAskedOnceAndTheFilesServeForTheLaunch)
{
    enum class First { probe, readAhead, write };
    struct Case {
        const char* name;
        First first;
    };
    const Case cases[] = {
        {"at the probe", First::probe}, {"at a read ahead", First::readAhead}, {"at a write", First::write}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString remembered = SessionSecureStorage::defaultRememberedAnswerPath();
        QFile::remove(remembered);
        auto files = SecureStorage::create(false);
        files->remove(kService, QStringLiteral("session"));
        ASSERT_TRUE(startKeyring({QStringLiteral("--prompt-ms=50")}));
        if (c.first != First::probe) {
            // An earlier launch of the session used the keyring.
            auto earlier = launched(30'000);
            ASSERT_TRUE(earlier);
            ASSERT_EQ(earlier->backend(), SessionSecureStorage::Backend::keyring);
            ASSERT_TRUE(earlier->set(kService, QStringLiteral("session"), "refresh-1").isOk());
            ASSERT_TRUE(earlier->set(kService, QStringLiteral("device-key"), "key-1").isOk());
        }
        controlKeyring(QStringLiteral("Lock"));
        controlKeyring(QStringLiteral("DismissPrompts"), {true});
        const int promptsBefore = testKeyring.promptsShown();

        // The probe finds out, or a remembered keyring is trusted.
        auto made = SecureStorage::create();
        std::unique_ptr<SessionSecureStorage> storage(dynamic_cast<SessionSecureStorage*>(made.release()));
        ASSERT_TRUE(storage);
        int told = 0;
        QObject::connect(storage.get(), &SessionSecureStorage::keyringDeclined, [&told] { ++told; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return storage->isDecided(); }, 30'000));
        if (c.first != First::probe) {
            ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
        }
        if (c.first == First::readAhead) {
            bool done = false;
            storage->readAhead({{kService, QStringLiteral("session")},
                                {kService, QStringLiteral("install")},
                                {kService, QStringLiteral("device-key")}},
                               [&] { done = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30'000));
        }
        // The sign-in of this launch is kept, and read back.
        const SecretResult stored = storage->set(kService, QStringLiteral("session"), "refresh-2");
        EXPECT_TRUE(stored.isOk()) << stored.error.toStdString();
        EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("refresh-2"));
        EXPECT_FALSE(storage->get(kService, QStringLiteral("device-key")).isOk());
        storage->remove(kService, QStringLiteral("install"));
        QCoreApplication::processEvents();

        EXPECT_EQ(testKeyring.promptsShown() - promptsBefore, 1);
        EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::files);
        EXPECT_TRUE(storage->wasKeyringDeclined());
        EXPECT_EQ(told, 1);
        // Nothing says "no keyring" for the rest of the login session.
        QFile answer(remembered);
        if (c.first == First::probe) {
            EXPECT_FALSE(answer.exists());
        } else {
            EXPECT_TRUE(answer.open(QIODevice::ReadOnly) && answer.readAll().trimmed() == "keyring");
        }
        storage.reset();

        // The next launch asks again; unlocked, the keyring takes this
        // launch's sign-in, and nothing older comes back.
        controlKeyring(QStringLiteral("DismissPrompts"), {false});
        auto next = launched(30'000);
        ASSERT_TRUE(next);
        ASSERT_EQ(next->backend(), SessionSecureStorage::Backend::keyring);
        EXPECT_FALSE(next->wasKeyringDeclined());
        EXPECT_EQ(next->get(kService, QStringLiteral("session")).value, QByteArray("refresh-2"));
        EXPECT_TRUE(SecureStorage::create(false)->get(kService, QStringLiteral("session")).isNotFound());
        next.reset();
        stopKeyring();
    }
}

} // namespace
} // namespace mk::test
