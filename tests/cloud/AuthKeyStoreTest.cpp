/*
 * Checks how an auth server keeps its signing key on disk: who may read it, that it outlives a
 * restart, and what happens when it is damaged or reached through a link. The tests open a server
 * on a "backend" folder inside the test's temporary directory, change what lies on disk, then open
 * the store again and compare. Two servers opened one after the other on the same folder stand for
 * a restart.
 */
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "support/TempDir.h"
#include "testkit/platform/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace mk;
using namespace mk::auth;

namespace {

// The permission bits exactly, as ls shows them.
int mode(const QString& path)
{
    struct stat st {};
    // lstat looks at a link itself, not at its target. The mask keeps the setuid, setgid and
    // sticky bits, so a comparison with 0600 fails if one of them is set. A failed call gives -1,
    // which equals no mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class AuthKeyStoreTest : public mk::test::TempDirTest {
protected:
    QString backend() const { return path(QStringLiteral("backend")); }
    QString keyFolder() const { return backend() + QStringLiteral("/auth"); }
    QString keyFile() const { return keyFolder() + QLatin1Char('/') + SigningKeyStore::keyFileName; }

    std::shared_ptr<AuthServer> open()
    {
        auto server = AuthServer::open(backend(), AuthServer::defaultProjectId, clock);
        EXPECT_TRUE(server.ok()) << (server.ok() ? "" : server.error().toString().toStdString());
        // Null after a failure, so callers assert on the pointer before they use it.
        return server.ok() ? *server : nullptr;
    }

    FakeClock clock;
};

} // namespace

TEST_F(AuthKeyStoreTest, KeyIsCreatedOwnerOnlyAndReusedAfterRestart)
{
    const auto first = open();
    ASSERT_TRUE(first);
    EXPECT_EQ(mode(keyFolder()), 0700);
    EXPECT_EQ(mode(keyFile()), 0600);
    const QString token = *first->createCustomToken(QStringLiteral("alice"));

    // A restart: a new server on the same folder trusts what the old one made.
    const auto second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->publicKey().rawPoint(), first->publicKey().rawPoint());
    EXPECT_TRUE(second->exchangeCustomToken(token).ok());
    // One name in the listing means the restart wrote no second key file beside the first.
    EXPECT_EQ(QDir(keyFolder()).entryList(QDir::Files), QStringList{SigningKeyStore::keyFileName});
}

TEST_F(AuthKeyStoreTest, LoosePermissionsAreNarrowedBack)
{
    const auto first = open();
    ASSERT_TRUE(first);
    ASSERT_EQ(::chmod(QFile::encodeName(keyFolder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0644), 0);

    const auto second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->publicKey().rawPoint(), first->publicKey().rawPoint());
    EXPECT_EQ(mode(keyFolder()), 0700);
    EXPECT_EQ(mode(keyFile()), 0600);
}

TEST_F(AuthKeyStoreTest, DamagedKeyFileIsReportedAndLeftAlone)
{
    ASSERT_TRUE(open());
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a key");
    file.close();

    // Called directly because open() would itself record a test failure for the error wanted here.
    const auto server = AuthServer::open(backend(), AuthServer::defaultProjectId, clock);
    ASSERT_FALSE(server.ok());
    EXPECT_EQ(server.error().code, AuthErrorCode::keyUnavailable);
    EXPECT_TRUE(server.error().message.contains(QStringLiteral("damaged")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes must survive: writing a new key over them would end any chance of restoring the
    // old one.
    EXPECT_EQ(file.readAll(), "not a key");
}

TEST_F(AuthKeyStoreTest, LinkedKeyFileOrFolderIsRefused)
{
    ASSERT_TRUE(open());
    const QString elsewhere = path(QStringLiteral("elsewhere.p8"));
    // The link leads to a genuine key, so the refusal is about the link and not about the content.
    ASSERT_TRUE(QFile::rename(keyFile(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, keyFile()));
    const auto linkedFile = SigningKeyStore::loadOrCreate(keyFolder());
    ASSERT_FALSE(linkedFile.ok());
    EXPECT_EQ(linkedFile.error().code, AuthErrorCode::keyUnavailable);

    ASSERT_TRUE(QFile::link(keyFolder(), path(QStringLiteral("linked-folder"))));
    const auto linkedFolder = SigningKeyStore::loadOrCreate(path(QStringLiteral("linked-folder")));
    ASSERT_FALSE(linkedFolder.ok());
    EXPECT_EQ(linkedFolder.error().code, AuthErrorCode::keyUnavailable);
}
