#include "account/CorvaneError.h"
#include "account/CorvaneInstallMetrics.h"
#include "account/KeychainStorage.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

using mk::CorvaneInstallMetrics;
using mk::KeychainStorage;

namespace {

// Storage that refuses every write, like a locked keyring.
class RefusingStorage final : public mk::SecureStorage {
public:
    mk::SecretResult get(const QString& s, const QString& a) override { return inner.get(s, a); }
    mk::SecretResult set(const QString&, const QString&, const QByteArray&) override
    {
        return mk::SecretResult::failed("locked");
    }
    mk::SecretResult remove(const QString& s, const QString& a) override { return inner.remove(s, a); }
    std::optional<QStringList> accounts(const QString& s) override { return inner.accounts(s); }
    mk::MemorySecureStorage inner;
};

TEST(KeychainStorage, KeepsItemsPerAppUnderTheAccountService)
{
    mk::MemorySecureStorage secrets;
    KeychainStorage storage("marrowick", std::nullopt, secrets);
    EXPECT_EQ(storage.service(), QStringLiteral("dev.corvane.account.marrowick"));
    EXPECT_FALSE(storage.getData("k").has_value());
    storage.setData("v1", "k");
    storage.setData("v2", "k");
    EXPECT_EQ(storage.getData("k"), QByteArray("v2"));
    EXPECT_FALSE(KeychainStorage("other", std::nullopt, secrets).getData("k").has_value());

    RefusingStorage refusing;
    KeychainStorage locked("marrowick", std::nullopt, refusing);
    try {
        locked.setData("v", "k");
        FAIL() << "expected a refusal";
    } catch (const mk::CorvaneError& e) {
        EXPECT_EQ(e.kind(), mk::CorvaneError::Kind::KeychainFailure);
        EXPECT_EQ(e.status(), QStringLiteral("locked"));
    }
}

TEST(CorvaneInstallMetrics, MakesOneLowerCaseInstallIdAndKeepsIt)
{
    mk::MemorySecureStorage secrets;
    CorvaneInstallMetrics metrics("marrowick", secrets);
    EXPECT_FALSE(metrics.storedInstallID().has_value());
    const QString id = metrics.installID();
    EXPECT_TRUE(mk::Uuid::isValid(id));
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(CorvaneInstallMetrics("marrowick", secrets).installID(), id);
    EXPECT_EQ(secrets.get("dev.corvane.account.marrowick", "corvane_install_id").value, id.toUtf8());
}

TEST(CorvaneInstallMetrics, ReplacesAnEmptyOrUndecodableItem)
{
    mk::MemorySecureStorage secrets;
    secrets.set("dev.corvane.account.marrowick", "corvane_install_id", QByteArray("\xff\xfe", 2));
    CorvaneInstallMetrics metrics("marrowick", secrets);
    EXPECT_FALSE(metrics.storedInstallID().has_value());
    EXPECT_TRUE(mk::Uuid::isValid(metrics.installID()));

    metrics.storeInstallID("dev_seeded");
    EXPECT_EQ(metrics.installID(), QStringLiteral("dev_seeded"));
}

TEST(CorvaneInstallMetrics, FirstOpenIsRecordedOnce)
{
    mk::MemorySecureStorage secrets;
    CorvaneInstallMetrics metrics("marrowick", secrets);
    EXPECT_TRUE(metrics.shouldFireFirstOpen());
    EXPECT_TRUE(metrics.markFirstOpenFired());
    EXPECT_FALSE(metrics.shouldFireFirstOpen());
    EXPECT_TRUE(metrics.markFirstOpenFired());
    EXPECT_EQ(secrets.get("dev.corvane.account.marrowick", "corvane_first_open_fired").value, QByteArray("1"));
}

TEST(CorvaneInstallMetrics, StorageFailuresDoNotStopIt)
{
    RefusingStorage refusing;
    CorvaneInstallMetrics metrics("marrowick", refusing);
    EXPECT_FALSE(metrics.markFirstOpenFired());
    EXPECT_TRUE(metrics.shouldFireFirstOpen());
    EXPECT_TRUE(mk::Uuid::isValid(metrics.installID()));
}

} // namespace
