/*
 * Tests how the account code keeps small items in a secure store: raw data and sessions through
 * KeychainStorage, the install id and the first-open mark through CorvaneInstallMetrics. Most
 * tests build a fresh object over the same fake store, which separates what was really stored from
 * what an object merely remembers. The fakes can refuse reads or writes on demand, because a
 * missing item and an unreadable one must lead to different results. The last test runs a second
 * thread during a storage read to show that the metrics hold no lock there.
 */
#include "AccountTestKit.h"

#include "account/CorvaneConfig.h"
#include "account/CorvaneError.h"
#include "account/CorvaneInstallMetrics.h"
#include "account/InMemoryStorage.h"
#include "account/KeychainStorage.h"
#include "account/StoredSession.h"
#include "platform/Uuid.h"
#include "testkit/platform/FakeHttpClient.h"
#include "testkit/platform/MemorySecureStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <utility>

using mk::CorvaneInstallMetrics;
using mk::KeychainStorage;
using mk::test::FlakySecureStorage;

namespace {

// The service name ends in the app slug, here marrowick, so these constants fit only objects built
// with that slug.
const QString kService = QStringLiteral("com.corvane.account.marrowick");
const QString kLegacyService = QStringLiteral("dev.corvane.account.marrowick");

TEST(KeychainStorage, KeepsItemsPerAppUnderTheAccountService)
{
    mk::MemorySecureStorage secrets;
    KeychainStorage storage("marrowick", std::nullopt, secrets);
    EXPECT_EQ(storage.service(), kService);
    EXPECT_FALSE(storage.getData("k").has_value());
    // read() tells a missing item from a failed read; getData() gives nullopt in both cases.
    EXPECT_TRUE(storage.read("k").isMissing());
    storage.setData("v1", "k");
    storage.setData("v2", "k");
    EXPECT_EQ(storage.getData("k"), QByteArray("v2"));
    EXPECT_EQ(secrets.accounts(kService), QStringList{"k"});
    // Same store and same key, but another slug means another service, so the item is not visible.
    EXPECT_FALSE(KeychainStorage("other", std::nullopt, secrets).getData("k").has_value());
    EXPECT_EQ(KeychainStorage("marrowick", std::nullopt, secrets).getData("k"), QByteArray("v2"));
    storage.deleteData("k");
    // Deleting an item that is already gone must not throw, so callers need no check beforehand.
    storage.deleteData("k");
    EXPECT_FALSE(storage.getData("k").has_value());
}

TEST(KeychainStorage, RefusalsCarryTheStorageStatus)
{
    FlakySecureStorage flaky;
    KeychainStorage storage("marrowick", std::nullopt, flaky);
    flaky.failWrites = true;
    try {
        storage.setData("v", "k");
        FAIL() << "expected a refusal";
    } catch (const mk::CorvaneError& e) {
        EXPECT_EQ(e.kind(), mk::CorvaneError::Kind::KeychainFailure);
        EXPECT_EQ(e.status(), mk::CorvaneAccountDataStorage::kStatusNotAvailable);
    }
    flaky.failWrites = false;
    storage.setData("v", "k");
    flaky.failReads = true;
    const auto read = storage.read("k");
    // A failed read has no data yet does not count as missing. Code that creates an item when none
    // exists must ask isMissing(), or it would replace an item that is still there.
    EXPECT_FALSE(read.data.has_value());
    EXPECT_FALSE(read.isMissing());
    EXPECT_FALSE(storage.getJSON<mk::StoredSession>("k").has_value());
}

TEST(KeychainStorage, AStoredSessionWithoutRefreshTokenRoundTripsWithoutTheKey)
{
    mk::InMemoryStorage storage;
    const mk::StoredSession session{"cas_a",
                                    std::nullopt,
                                    mk::Timestamp::fromMillis(1'767'225'600'250),
                                    {{"ca_x"}, "a@b.c", std::nullopt},
                                    "marrowick",
                                    mk::Timestamp::fromMillis(1'767'225'000'000)};
    storage.setJSON(session, KeychainStorage::Keys::session);
    const QByteArray raw = *storage.getData(KeychainStorage::Keys::session);
    EXPECT_FALSE(raw.contains("refreshToken"));
    EXPECT_TRUE(raw.contains("\"expiresAt\":\"2026-01-01T00:00:00.250Z\""));
    EXPECT_EQ(storage.getJSON<mk::StoredSession>(KeychainStorage::Keys::session), session);
    // Expiry is inclusive: at expiresAt itself the session has expired, one microsecond earlier it
    // has not.
    EXPECT_TRUE(session.isExpired(session.expiresAt));
    EXPECT_FALSE(session.isExpired(session.expiresAt.addMicros(-1)));

    // Valid JSON of the wrong shape: cas is a number and the other keys are absent. getJSON()
    // answers nullopt instead of letting the decoding error out.
    storage.setData("{\"cas\":1}", "broken");
    EXPECT_FALSE(storage.getJSON<mk::StoredSession>("broken").has_value());
}

TEST(CorvaneInstallMetrics, MakesOneLowerCaseInstallIdAndKeepsIt)
{
    mk::MemorySecureStorage secrets;
    CorvaneInstallMetrics metrics("marrowick", secrets);
    const QString id = metrics.installID();
    // 32 hex digits and 4 hyphens make the 36 characters.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id.count(QLatin1Char('-')), 4);
    EXPECT_TRUE(mk::Uuid::isValid(id));
    EXPECT_EQ(id, id.toLower());
    // A second object has nothing remembered, so an equal id must have come from the store.
    EXPECT_EQ(CorvaneInstallMetrics("marrowick", secrets).installID(), id);
    EXPECT_EQ(secrets.get(kService, "corvane_install_id").value, id.toUtf8());
}

TEST(CorvaneInstallMetrics, ReplacesAnEmptyOrUndecodableItem)
{
    // Both items can be read but hold no usable id: one is empty, the other starts with 0xff, a
    // byte that never occurs in UTF-8. Unlike a refused read, this permits overwriting.
    for (const QByteArray& stored : {QByteArray(), QByteArray("\xff\xfe", 2)}) {
        mk::MemorySecureStorage secrets;
        secrets.set(kService, "corvane_install_id", stored);
        const QString id = CorvaneInstallMetrics("marrowick", secrets).installID();
        EXPECT_TRUE(mk::Uuid::isValid(id));
        EXPECT_EQ(secrets.get(kService, "corvane_install_id").value, id.toUtf8());
    }
}

// A keyring that cannot be read right now may still hold the id: it must
// survive, and the caller gets a fresh id that is not stored.
TEST(CorvaneInstallMetrics, AnUnreadableItemIsNeverOverwritten)
{
    FlakySecureStorage flaky;
    flaky.inner.set(kService, "corvane_install_id", "kept-id");
    CorvaneInstallMetrics metrics("marrowick", flaky);
    flaky.failReads = true;
    // Counted after construction, so that only writes made by the id calls below can change the
    // number.
    const int writesBefore = flaky.writes;
    const QString first = metrics.installID();
    const QString second = metrics.installID();
    EXPECT_TRUE(mk::Uuid::isValid(first));
    // Two different ids show that a temporary id is not remembered in the object either.
    EXPECT_NE(first, second);
    EXPECT_EQ(flaky.writes, writesBefore);
    // The seed is handed back for this call but, like a generated id, is not written while reads
    // fail.
    EXPECT_EQ(metrics.seedInstallID([] { return QStringLiteral("dev_seed"); }), QStringLiteral("dev_seed"));
    EXPECT_EQ(flaky.writes, writesBefore);
    flaky.failReads = false;
    // The same object finds the stored id once reads work again; a remembered temporary id would
    // hide it here.
    EXPECT_EQ(metrics.installID(), QStringLiteral("kept-id"));
}

TEST(CorvaneInstallMetrics, SeedsOnlyAMissingItem)
{
    mk::MemorySecureStorage secrets;
    CorvaneInstallMetrics metrics("marrowick", secrets);
    EXPECT_EQ(metrics.seedInstallID([] { return QStringLiteral("dev_seed"); }), QStringLiteral("dev_seed"));
    // The first seed is now the kept id, so a later seed is ignored.
    EXPECT_EQ(metrics.seedInstallID([] { return QStringLiteral("dev_other"); }), QStringLiteral("dev_seed"));
    EXPECT_EQ(metrics.installID(), QStringLiteral("dev_seed"));
}

TEST(CorvaneInstallMetrics, MovesTheIdKeptUnderTheOldServiceOnce)
{
    mk::MemorySecureStorage secrets;
    secrets.set(kLegacyService, "corvane_install_id", "legacy-id");
    EXPECT_EQ(CorvaneInstallMetrics("marrowick", secrets).installID(), QStringLiteral("legacy-id"));
    EXPECT_EQ(secrets.get(kService, "corvane_install_id").value, QByteArray("legacy-id"));
    // The move removes the old item once the id stands under the new service, leaving a single
    // copy.
    EXPECT_TRUE(secrets.get(kLegacyService, "corvane_install_id").isNotFound());

    // An id already under the new service wins; the old item is left alone.
    secrets.set(kLegacyService, "corvane_install_id", "stale");
    // A new object is needed here, since the earlier one could answer from memory without looking
    // at either service.
    EXPECT_EQ(CorvaneInstallMetrics("marrowick", secrets).installID(), QStringLiteral("legacy-id"));
    EXPECT_EQ(secrets.get(kLegacyService, "corvane_install_id").value, QByteArray("stale"));
}

TEST(CorvaneInstallMetrics, FirstOpenIsRecordedOnce)
{
    FlakySecureStorage secrets;
    CorvaneInstallMetrics metrics("marrowick", secrets);
    EXPECT_TRUE(metrics.shouldFireFirstOpen());
    secrets.failWrites = true;
    EXPECT_FALSE(metrics.markFirstOpenFired());
    // The refused write must leave the state unchanged. If the object noted the event as recorded
    // anyway, it would never be recorded in the store.
    EXPECT_TRUE(metrics.shouldFireFirstOpen());
    secrets.failWrites = false;
    EXPECT_TRUE(metrics.markFirstOpenFired());
    EXPECT_FALSE(metrics.shouldFireFirstOpen());
    const int writes = secrets.writes;
    // Marking again reports success without touching the store, so callers may repeat the call
    // freely.
    EXPECT_TRUE(metrics.markFirstOpenFired());
    EXPECT_EQ(secrets.writes, writes);
    EXPECT_EQ(secrets.inner.get(kService, "corvane_first_open_fired").value, QByteArray("1"));
}

TEST(CorvaneConfig, WithAutoInstallIDFillsInTheKeptId)
{
    mk::MemorySecureStorage secrets;
    mk::FakeHttpClient http;
    const mk::CorvaneConfig given = mk::test::makeConfig(http, QUrl("https://id.test"), {}, QStringLiteral("given"));
    EXPECT_EQ(given.withAutoInstallID(secrets).installID, QStringLiteral("given"));
    mk::CorvaneConfig bare = given;
    // Without an id of its own, the config has to take one from the store. bare itself stays
    // without an id, so the second call can match only through what the first one stored.
    bare.installID.reset();
    const auto first = bare.withAutoInstallID(secrets).installID;
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(bare.withAutoInstallID(secrets).installID, first);
    EXPECT_EQ(CorvaneInstallMetrics("marrowick", secrets).installID(), *first);
}

// A storage that, while it is asked, lets something else reach the same
// metrics from another thread (as a track() run while a keyring call waits
// would), and counts its reads.
class ReenteringSecureStorage final : public mk::SecureStorage {
public:
    mk::SecretResult get(const QString& s, const QString& a) override
    {
        ++reads;
        // Once: what runs meanwhile reads through here too.
        if (std::function<void()> meanwhile = std::exchange(whileAsked, {})) {
            // Kept, not dropped here: a dropped future would wait for the
            // other thread while the caller may still hold what it waits for.
            other = std::async(std::launch::async, meanwhile);
            // The wait is bounded: if the caller held a lock the other thread needs, this would
            // give up after two seconds and leave otherFinished false instead of hanging the test.
            otherFinished = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        }
        return inner.get(s, a);
    }
    mk::SecretResult set(const QString& s, const QString& a, const QByteArray& v) override
    {
        return inner.set(s, a, v);
    }
    mk::SecretResult remove(const QString& s, const QString& a) override { return inner.remove(s, a); }
    std::optional<QStringList> accounts(const QString& s) override { return inner.accounts(s); }

    mk::MemorySecureStorage inner;
    std::function<void()> whileAsked;
    // Declared after inner and therefore destroyed before it: the destructor of a future from
    // std::async waits for the thread, which may still be reading inner.
    std::future<void> other;
    bool otherFinished = false;
    int reads = 0;
};

// The install id is read once and then kept; and no lock is held while the
// storage is asked, so whatever runs meanwhile and asks the metrics too does
// not wait for it (on the GUI thread that wait was a deadlock).
TEST(CorvaneInstallMetrics, ReadsTheIdOnceAndHoldsNoLockWhileTheStorageIsAsked)
{
    ReenteringSecureStorage storage;
    storage.inner.set(kService, "corvane_install_id", "kept-id");
    CorvaneInstallMetrics metrics("marrowick", storage);
    // Drops any reads made by the constructor from the count.
    storage.reads = 0;
    storage.whileAsked = [&metrics] { (void)metrics.shouldFireFirstOpen(); };
    EXPECT_EQ(metrics.installID(), QStringLiteral("kept-id"));
    EXPECT_TRUE(storage.otherFinished);
    // Includes the read made by the second thread; from here on the count must stand still.
    const int readsAfterFirst = storage.reads;
    EXPECT_EQ(metrics.installID(), QStringLiteral("kept-id"));
    // The remembered id also answers seedInstallID(), so neither the seed nor the store is
    // consulted.
    EXPECT_EQ(metrics.seedInstallID([] { return QStringLiteral("dev_other"); }), QStringLiteral("kept-id"));
    EXPECT_EQ(storage.reads, readsAfterFirst);
}

} // namespace
