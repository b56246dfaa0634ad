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
    // failing, when set, is what every call answers instead; a read made
    // with getLater() is answered as the items stand when it is made, once
    // the test runs what it leaves in `later`.
    KeyringStandIn(MemorySecureStorage& items, int* calls, const std::optional<SecretResult>* failing,
                   std::vector<std::function<void()>>* later)
        : m_items(items), m_calls(calls), m_failing(failing), m_later(later)
    {
    }
    void getLater(const QString& s, const QString& a, QObject*, std::function<void(SecretResult)> done) override
    {
        m_later->push_back([answer = get(s, a), done = std::move(done)] { done(answer); });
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
    std::vector<std::function<void()>>* m_later;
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
            return std::make_unique<KeyringStandIn>(keyringItems, &keyringCalls, &keyringFailure, &laterAnswers);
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
    std::vector<std::function<void()>> laterAnswers;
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

// What the launch reads ahead from a keyring that answers late answers the
// later reads without asking the keyring again, and never holds a value
// older than what was written, removed, or left newer in the files.
TEST_F(SessionSecureStorageTest, WhatIsReadAheadIsNeverOlderThanTheLastWrite)
{
    const QString session = QStringLiteral("session");
    const QString other = QStringLiteral("device-key");
    enum class Meanwhile { nothing, write, remove, fileCopy, removedMark, writeAfter, removeAfter };
    struct Case {
        const char* name;
        Meanwhile step;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"nothing in between", Meanwhile::nothing, QByteArray("refresh-1")},
        {"written while the keyring was answering", Meanwhile::write, QByteArray("refresh-2")},
        {"removed while the keyring was answering", Meanwhile::remove, std::nullopt},
        {"a newer copy in the files", Meanwhile::fileCopy, QByteArray("refresh-3")},
        {"removed while the files served", Meanwhile::removedMark, std::nullopt},
        {"written after the answer", Meanwhile::writeAfter, QByteArray("refresh-4")},
        {"removed after the answer", Meanwhile::removeAfter, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSecureStorage files(folder());
        files.remove(kService, session);
        files.remove(QStringLiteral("removed:") + kService, session);
        keyringItems.set(kService, session, "refresh-1");
        keyringItems.set(kService, other, "key-1");
        if (c.step == Meanwhile::fileCopy)
            files.set(kService, session, "refresh-3");
        if (c.step == Meanwhile::removedMark)
            files.set(QStringLiteral("removed:") + kService, session, QByteArray());
        remember("keyring");
        auto storage = launch();
        ASSERT_EQ(storage->backend(), SessionSecureStorage::Backend::keyring);

        const auto writeOrRemove = [&](Meanwhile write, Meanwhile removal, const QByteArray& value) {
            if (c.step == write) {
                EXPECT_TRUE(storage->set(kService, session, value).isOk());
            }
            if (c.step == removal) {
                EXPECT_FALSE(storage->remove(kService, session).isFailed());
            }
        };
        bool done = false;
        storage->readAhead({{kService, session}, {kService, other}}, [&] { done = true; });
        // One read at a time: the second is asked once the first answered.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(laterAnswers.size(), 1u);
            EXPECT_FALSE(done);
            if (round == 0)
                writeOrRemove(Meanwhile::write, Meanwhile::remove, "refresh-2");
            auto answer = std::move(laterAnswers.front());
            laterAnswers.clear();
            answer();
        }
        EXPECT_TRUE(done);
        writeOrRemove(Meanwhile::writeAfter, Meanwhile::removeAfter, "refresh-4");

        keyringCalls = 0;
        for (int read = 0; read < 2; ++read) {
            const SecretResult got = storage->get(kService, session);
            if (c.expected) {
                EXPECT_EQ(got.value, *c.expected);
            } else {
                EXPECT_TRUE(got.isNotFound());
            }
            EXPECT_EQ(storage->get(kService, other).value, QByteArray("key-1"));
        }
        // Answered from memory; a newer file copy moves into the keyring
        // (one call), a removal mark removes the keyring's copy (one call).
        const bool movesOnce = c.step == Meanwhile::fileCopy || c.step == Meanwhile::removedMark;
        EXPECT_EQ(keyringCalls, movesOnce ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(keyringItems.get(kService, session).value, *c.expected);
        } else {
            EXPECT_TRUE(keyringItems.get(kService, session).isNotFound());
        }
    }
}

// A read ahead the keyring refused is answered once, then asked again; one
// that found the keyring gone gives it up for the files, and the launch
// still goes on.
TEST_F(SessionSecureStorageTest, AFailedReadAheadIsNotKeptAndAGoneKeyringIsGivenUp)
{
    const QString session = QStringLiteral("session");
    struct Case {
        const char* name;
        SecretResult failure;
        SessionSecureStorage::Backend after;
    };
    const Case cases[] = {
        {"refused", SecretResult::failed(QStringLiteral("keyring read failed: access denied")),
         SessionSecureStorage::Backend::keyring},
        {"gone", SecretResult::failedUnreachable(QStringLiteral("keyring read failed: ServiceUnknown")),
         SessionSecureStorage::Backend::files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyringItems.set(kService, session, "in-keyring");
        FileSecureStorage(folder()).set(kService, QStringLiteral("files-only"), "in-files");
        remember("keyring");
        auto storage = launch();
        keyringFailure = c.failure;
        bool done = false;
        storage->readAhead({{kService, session}, {kService, QStringLiteral("other")}}, [&] { done = true; });
        ASSERT_EQ(laterAnswers.size(), 1u);
        auto answer = std::move(laterAnswers.front());
        laterAnswers.clear();
        answer();
        keyringFailure.reset();
        if (!laterAnswers.empty()) {
            auto next = std::move(laterAnswers.front());
            laterAnswers.clear();
            next();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(storage->backend(), c.after);
        keyringCalls = 0;
        if (c.after == SessionSecureStorage::Backend::keyring) {
            EXPECT_TRUE(storage->get(kService, session).isFailed());
            EXPECT_EQ(keyringCalls, 0);
            EXPECT_EQ(storage->get(kService, session).value, QByteArray("in-keyring"));
            EXPECT_EQ(keyringCalls, 1);
        } else {
            EXPECT_TRUE(storage->get(kService, session).isNotFound());
            EXPECT_EQ(storage->get(kService, QStringLiteral("files-only")).value, QByteArray("in-files"));
            EXPECT_EQ(keyringCalls, 0);
        }
        FileSecureStorage(folder()).remove(kService, QStringLiteral("files-only"));
    }
}

} // namespace
} // namespace mk::test
