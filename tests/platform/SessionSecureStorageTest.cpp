#include "LogCapture.h"
#include "platform/FileSecureStorage.h"
#include "platform/KeyringProbe.h"
#include "platform/SessionSecureStorage.h"
#include "support/TempDir.h"
#include "testkit/platform/MemorySecureStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace mk::test {
namespace {

const QString kService = QStringLiteral("com.marrowick.account");

// A keyring probe that answers only when the test says so; left alone it
// never answers, like a keyring waiting for the user to choose a password.
class KeyringProbeStandIn final : public KeyringProbe {
public:
    explicit KeyringProbeStandIn(int* starts) : m_starts(starts) {}
    void start() override { ++*m_starts; }
    void answer(bool answers) { emit finished(answers); }

private:
    int* m_starts;
};

// The keyring: secrets in memory that outlive the storage under test, so a
// second one (a later launch) finds them.
class KeyringStandIn final : public SecureStorage {
public:
    // failing, when set, is what every call answers instead.
    KeyringStandIn(MemorySecureStorage& items, int* calls, const std::optional<SecretResult>* failing)
        : m_items(items), m_calls(calls), m_failing(failing)
    {
    }
    SecretResult get(const QString& s, const QString& a) override
    {
        return ++*m_calls, *m_failing ? **m_failing : m_items.get(s, a);
    }
    SecretResult set(const QString& s, const QString& a, const QByteArray& v) override
    {
        return ++*m_calls, *m_failing ? **m_failing : m_items.set(s, a, v);
    }
    SecretResult remove(const QString& s, const QString& a) override
    {
        return ++*m_calls, *m_failing ? **m_failing : m_items.remove(s, a);
    }
    std::optional<QStringList> accounts(const QString& s) override { return ++*m_calls, m_items.accounts(s); }

private:
    MemorySecureStorage& m_items;
    int* m_calls;
    const std::optional<SecretResult>* m_failing;
};

class SessionSecureStorageTest : public TempDirTest {
protected:
    // A storage as one launch of the app makes it.
    std::unique_ptr<SessionSecureStorage> launch()
    {
        SessionSecureStorage::Parts parts;
        auto probe = std::make_unique<KeyringProbeStandIn>(&probeStarts);
        lastProbe = probe.get();
        parts.probe = std::move(probe);
        parts.makeKeyring = [this] {
            return std::make_unique<KeyringStandIn>(keyringItems, &keyringCalls, &keyringFailure);
        };
        parts.files = std::make_unique<FileSecureStorage>(folder());
        parts.rememberedAnswerPath = rememberedPath();
        parts.keyringOnBus = [this] { return keyringOnBus; };
        return std::make_unique<SessionSecureStorage>(std::move(parts));
    }

    QString folder() const { return dataHome() + QStringLiteral("/Marrowick/secrets"); }
    QString rememberedPath() const { return path(QStringLiteral("runtime/Marrowick/keyring")); }
    void remember(const QByteArray& word) const
    {
        QDir().mkpath(QFileInfo(rememberedPath()).path());
        QFile file(rememberedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(word);
    }
    static void settle() { QCoreApplication::processEvents(); }

    MemorySecureStorage keyringItems;
    int keyringCalls = 0;
    std::optional<SecretResult> keyringFailure;
    bool keyringOnBus = true;
    int probeStarts = 0;
    KeyringProbeStandIn* lastProbe = nullptr;
};

TEST_F(SessionSecureStorageTest, AKeyringThatNeverAnswersBlocksNothing)
{
    auto storage = launch();
    EXPECT_EQ(probeStarts, 1);
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::undecided);

    ASSERT_TRUE(storage->set(kService, QStringLiteral("install"), "id-1").isOk());
    EXPECT_EQ(storage->get(kService, QStringLiteral("install")).value, QByteArray("id-1"));
    EXPECT_TRUE(storage->get(kService, QStringLiteral("nobody")).isNotFound());
    settle();

    // Meanwhile the secret waits in an owner-only file; the keyring was
    // never called.
    struct stat st {};
    const QString item = FileSecureStorage(folder()).itemPath(kService, QStringLiteral("install"));
    ASSERT_EQ(::stat(QFile::encodeName(item).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600);
    EXPECT_EQ(keyringCalls, 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("runtime/Marrowick/keyring"))));
}

TEST_F(SessionSecureStorageTest, WhenTheKeyringAnswersLateWhatWaitedMovesIntoIt)
{
    keyringItems.set(kService, QStringLiteral("old-token"), "stale");
    auto storage = launch();
    storage->set(kService, QStringLiteral("install"), "id-1");
    storage->set(kService, QStringLiteral("session"), "tok");
    storage->remove(kService, QStringLiteral("old-token"));

    lastProbe->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->backend() != SessionSecureStorage::Backend::undecided; }, 5000));
    EXPECT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
    EXPECT_EQ(keyringItems.get(kService, QStringLiteral("install")).value, QByteArray("id-1"));
    EXPECT_EQ(keyringItems.get(kService, QStringLiteral("session")).value, QByteArray("tok"));
    EXPECT_TRUE(keyringItems.get(kService, QStringLiteral("old-token")).isNotFound());
    EXPECT_EQ(FileSecureStorage(folder()).accounts(kService), QStringList{});

    // The next launch in this login session asks nothing and uses the keyring.
    storage.reset();
    auto next = launch();
    EXPECT_EQ(probeStarts, 1);
    EXPECT_EQ(next->backend(), SessionSecureStorage::Backend::keyring);
    EXPECT_EQ(next->get(kService, QStringLiteral("session")).value, QByteArray("tok"));
}

TEST_F(SessionSecureStorageTest, WithoutAKeyringTheFilesStayAndTheAnswerIsRemembered)
{
    LogCapture log;
    auto storage = launch();
    storage->set(kService, QStringLiteral("install"), "id-1");
    lastProbe->answer(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->backend() == SessionSecureStorage::Backend::files; }, 5000));
    // A bare desktop has no keyring: one plain line says what happens instead.
    EXPECT_EQ(log.at(QtInfoMsg).filter(QStringLiteral("owner-only files")).size(), 1) << log.all().toStdString();
    EXPECT_TRUE(log.at(QtWarningMsg).isEmpty()) << log.all().toStdString();
    EXPECT_EQ(storage->get(kService, QStringLiteral("install")).value, QByteArray("id-1"));

    storage.reset();
    auto next = launch();
    EXPECT_EQ(probeStarts, 1);
    EXPECT_EQ(next->backend(), SessionSecureStorage::Backend::files);
    EXPECT_EQ(next->get(kService, QStringLiteral("install")).value, QByteArray("id-1"));
    EXPECT_EQ(keyringCalls, 0);
}

TEST_F(SessionSecureStorageTest, AKeyringSessionStillFindsWhatAFileSessionLeft)
{
    FileSecureStorage(folder()).set(kService, QStringLiteral("install"), "from-files");
    keyringItems.set(kService, QStringLiteral("session"), "from-keyring");
    auto storage = launch();
    lastProbe->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->backend() == SessionSecureStorage::Backend::keyring; }, 5000));

    EXPECT_EQ(storage->get(kService, QStringLiteral("install")).value, QByteArray("from-files"));
    EXPECT_EQ(storage->get(kService, QStringLiteral("session")).value, QByteArray("from-keyring"));
    EXPECT_TRUE(storage->remove(kService, QStringLiteral("install")).isOk());
    EXPECT_TRUE(storage->get(kService, QStringLiteral("install")).isNotFound());
}

// A keyring remembered from earlier in the login session is trusted only
// while one is on the bus: otherwise there is none, at once, rather than
// one asked (and waited for) on every read.
TEST_F(SessionSecureStorageTest, ARememberedKeyringIsTrustedOnlyWhileOneIsOnTheBus)
{
    struct Case {
        const char* name;
        bool onBus;
        SessionSecureStorage::Backend backend;
        int probeStarts;
    };
    const Case cases[] = {
        {"on the bus", true, SessionSecureStorage::Backend::keyring, 0},
        {"gone from the bus", false, SessionSecureStorage::Backend::files, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probeStarts = 0;
        keyringOnBus = c.onBus;
        remember("keyring");
        auto storage = launch();
        EXPECT_EQ(storage->backend(), c.backend);
        EXPECT_EQ(probeStarts, c.probeStarts);
        EXPECT_EQ(keyringCalls, 0);
    }
    // With a keyring on the bus and nothing remembered, it is looked for.
    keyringOnBus = true;
    QFile::remove(rememberedPath());
    auto storage = launch();
    EXPECT_EQ(probeStarts, 1);
    lastProbe->answer(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->backend() == SessionSecureStorage::Backend::files; }, 5000));
}

// A keyring that is gone (off the bus, no such service) costs one failed
// call: the files serve from then on, and the next launch looks for a
// keyring afresh. A refusal is the keyring working: it stays. In keyring
// mode a file copy is the newer one, so it is read and moved over; only the
// keyring is asked when the files hold nothing.
TEST_F(SessionSecureStorageTest, AKeyringThatStopsAnsweringIsGivenUpAtItsFirstFailure)
{
    struct Case {
        const char* name;
        SecretResult failure;
        SessionSecureStorage::Backend after;
    };
    const Case cases[] = {
        {"unreachable", SecretResult::failedUnreachable(QStringLiteral("keyring read failed: ServiceUnknown")),
         SessionSecureStorage::Backend::files},
        {"refused", SecretResult::failed(QStringLiteral("keyring read failed: access denied")),
         SessionSecureStorage::Backend::keyring},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool gone = c.after == SessionSecureStorage::Backend::files;
        if (gone)
            FileSecureStorage(folder()).set(kService, QStringLiteral("session"), "from-files");
        else
            FileSecureStorage(folder()).remove(kService, QStringLiteral("session"));
        remember("keyring");
        auto storage = launch();
        ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);
        keyringFailure = c.failure;
        keyringCalls = 0;

        const SecretResult first = storage->get(kService, QStringLiteral("session"));
        EXPECT_EQ(storage->backend(), c.after);
        const SecretResult second = storage->get(kService, QStringLiteral("session"));
        if (c.after == SessionSecureStorage::Backend::files) {
            EXPECT_EQ(first.value, QByteArray("from-files"));
            EXPECT_EQ(second.value, QByteArray("from-files"));
            EXPECT_EQ(keyringCalls, 1);
            EXPECT_TRUE(storage->set(kService, QStringLiteral("later"), "kept").isOk());
            EXPECT_EQ(FileSecureStorage(folder()).get(kService, QStringLiteral("later")).value, QByteArray("kept"));
            EXPECT_FALSE(QFile::exists(rememberedPath()));
        } else {
            EXPECT_TRUE(first.isFailed());
            EXPECT_EQ(keyringCalls, 2);
            EXPECT_TRUE(QFile::exists(rememberedPath()));
        }
        keyringFailure.reset();
    }
}

} // namespace
} // namespace mk::test
