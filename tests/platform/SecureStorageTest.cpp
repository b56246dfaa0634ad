/*
 * Checks secret storage through its public calls and, for the file backend, through what it leaves
 * on disk and in the log. One parameterised suite runs the same store, read, list and delete steps
 * against the memory and file backends. The remaining tests are for the file backend: permissions,
 * awkward names, damaged items, a folder that cannot be made, and the factory's fallback. They
 * share a temporary data home from the base fixture, and helpers that read modes and list files
 * straight from disk rather than asking the storage.
 */
#include "LogCapture.h"
#include "platform/FileSecureStorage.h"
#include "support/TempDir.h"
#include "testkit/platform/MemorySecureStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using mk::FileSecureStorage;
using mk::MemorySecureStorage;
using mk::SecretStatus;
using mk::SecureStorage;

namespace {

const QString kService = QStringLiteral("com.marrowick.account");

// Yields 0 when stat fails, so a missing path fails a comparison with 0600 or 0700 instead of
// passing unnoticed.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, while setuid,
    // setgid and sticky bits would still show.
    return st.st_mode & 07777;
}

QStringList allFilesUnder(const QString& root)
{
    QStringList out;
    // Hidden and System matter here: without them a leftover dot-file or dangling link would
    // escape the stray file checks.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

// The contract every backend keeps; the keyring is left out because tests
// run without one.
class SecureStorageContract : public mk::test::TempDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The base goes first because the file backend is given no path and has to find its folder
        // under this test's data home.
        TempDirTest::SetUp();
        // Wrapping the parameter compares the text; a bare == would compare two pointers.
        if (QByteArray(GetParam()) == "file")
            storage = std::make_unique<FileSecureStorage>();
        else
            storage = std::make_unique<MemorySecureStorage>();
    }
    std::unique_ptr<SecureStorage> storage;
};

TEST_P(SecureStorageContract, RoundTripOverwriteAndDelete)
{
    // The explicit length keeps the bytes after the embedded NUL: 2 + 1 + 3 + 1 = 7. The 0xff byte
    // is not valid UTF-8, so a backend that passed secrets through text would alter it.
    const QByteArray secret("to\0ken\xff", 7);
    EXPECT_EQ(storage->get(kService, QStringLiteral("ann")).status, SecretStatus::NotFound);

    ASSERT_TRUE(storage->set(kService, QStringLiteral("ann"), secret).isOk());
    const auto read = storage->get(kService, QStringLiteral("ann"));
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read.value, secret);
    EXPECT_TRUE(storage->get(QStringLiteral("other.service"), QStringLiteral("ann")).isNotFound());

    ASSERT_TRUE(storage->set(kService, QStringLiteral("ann"), "second").isOk());
    EXPECT_EQ(storage->get(kService, QStringLiteral("ann")).value, QByteArray("second"));

    EXPECT_TRUE(storage->remove(kService, QStringLiteral("ann")).isOk());
    EXPECT_TRUE(storage->get(kService, QStringLiteral("ann")).isNotFound());
    // A second removal reports NotFound, which callers can tell apart from both success and
    // failure.
    EXPECT_TRUE(storage->remove(kService, QStringLiteral("ann")).isNotFound());
}

TEST_P(SecureStorageContract, ListsTheAccountsOfOneService)
{
    // Stored as bo, then al, so the expected al, bo shows that the list is sorted and not in
    // insertion order.
    storage->set(kService, QStringLiteral("bo"), "1");
    storage->set(kService, QStringLiteral("al"), "2");
    storage->set(QStringLiteral("elsewhere"), QStringLiteral("cy"), "3");
    const auto accounts = storage->accounts(kService);
    ASSERT_TRUE(accounts.has_value());
    EXPECT_EQ(*accounts, (QStringList{QStringLiteral("al"), QStringLiteral("bo")}));
    // An unknown service gives an empty list, not an empty optional, which would compare unequal
    // here.
    EXPECT_EQ(storage->accounts(QStringLiteral("nobody")), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Backends, SecureStorageContract, ::testing::Values("memory", "file"),
                         [](const auto& testCase) { return std::string(testCase.param); });

class FileSecureStorageTest : public mk::test::TempDirTest {
protected:
    QString folder() const { return dataHome() + QStringLiteral("/Marrowick/secrets"); }
};

TEST_F(FileSecureStorageTest, KeepsItemsOwnerOnly)
{
    FileSecureStorage storage;
    EXPECT_EQ(storage.folder(), folder());
    ASSERT_TRUE(storage.set(kService, QStringLiteral("ann"), "secret").isOk());

    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    const QString item = storage.itemPath(kService, QStringLiteral("ann"));
    EXPECT_EQ(QFileInfo(item).absolutePath(), folder());
    EXPECT_EQ(modeOf(item), mode_t(0600));
    EXPECT_EQ(allFilesUnder(path()), QStringList{item}); // no stray temporary files

    // Permissions someone widened are narrowed again on the next use.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(item).constData(), 0644), 0);
    // The read alone must narrow the item from 0644 to 0600; the folder's mode is checked only
    // after the following write.
    EXPECT_TRUE(storage.get(kService, QStringLiteral("ann")).isOk());
    EXPECT_EQ(modeOf(item), mode_t(0600));
    ASSERT_TRUE(storage.set(kService, QStringLiteral("bo"), "x").isOk());
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
}

TEST_F(FileSecureStorageTest, HostileNamesStayInsideTheFolder)
{
    // The explicit 10 keeps the text after the NUL (3 + 1 + 6), and 500 letters exceed the usual
    // 255-byte limit on a file name.
    const QStringList accounts = {
        QStringLiteral("../x"),
        QStringLiteral("a/b"),
        QStringLiteral(".."),
        QStringLiteral("/etc/passwd"),
        QStringLiteral(""),
        QStringView(u"nul\0inside", 10).toString(),
        QString(500, QLatin1Char('z')),
        QStringLiteral("~/.ssh/id_rsa"),
        QStringLiteral("ünï 🎉"),
    };
    FileSecureStorage storage;
    for (const QString& account : accounts) {
        SCOPED_TRACE(account.toStdString());
        ASSERT_TRUE(storage.set(QStringLiteral("../../svc"), account, account.toUtf8() + "-secret").isOk());
    }
    // Reading starts only after every write, so two accounts sharing one file would show up as a
    // wrong value.
    for (const QString& account : accounts) {
        SCOPED_TRACE(account.toStdString());
        EXPECT_EQ(storage.get(QStringLiteral("../../svc"), account).value, account.toUtf8() + "-secret");
    }
    const QStringList files = allFilesUnder(path());
    EXPECT_EQ(files.size(), accounts.size());
    for (const QString& file : files)
        EXPECT_EQ(QFileInfo(file).absolutePath(), folder()) << file.toStdString();

    QStringList sorted = accounts;
    sorted.sort();
    EXPECT_EQ(storage.accounts(QStringLiteral("../../svc")), sorted);
    // "a/b" and "a" + "/b" split differently are different items.
    storage.set(QStringLiteral("a"), QStringLiteral("b/c"), "1");
    // Joined with a slash, both pairs would read a/b/c, so a storage that merely joined them would
    // find the item here.
    EXPECT_TRUE(storage.get(QStringLiteral("a/b"), QStringLiteral("c")).isNotFound());
}

TEST_F(FileSecureStorageTest, DamagedItemsFailClearlyAndNeverLeakTheSecret)
{
    FileSecureStorage storage;
    ASSERT_TRUE(storage.set(kService, QStringLiteral("good"), "hunter2-value").isOk());
    ASSERT_TRUE(storage.set(kService, QStringLiteral("bad"), "hunter2-value").isOk());
    ASSERT_TRUE(storage.set(kService, QStringLiteral("moved"), "hunter2-value").isOk());

    // Capture begins after the valid writes, so the log checks below cover only the handling of
    // damaged items.
    mk::test::LogCapture log;
    {
        QFile f(storage.itemPath(kService, QStringLiteral("bad")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The garbage includes the secret's text, so an error message quoting the file's contents
        // would be caught. Leaving the block closes the file, which flushes it before the read.
        f.write("\x01garbage hunter2-value");
    }
    const auto bad = storage.get(kService, QStringLiteral("bad"));
    EXPECT_TRUE(bad.isFailed());
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_TRUE(bad.value.isEmpty());

    // An item copied under another name is not handed out for that name.
    QFile::remove(storage.itemPath(kService, QStringLiteral("elsewhere")));
    // QFile::copy refuses to overwrite, hence the removal just before it.
    ASSERT_TRUE(QFile::copy(storage.itemPath(kService, QStringLiteral("moved")),
                            storage.itemPath(kService, QStringLiteral("elsewhere"))));
    EXPECT_TRUE(storage.get(kService, QStringLiteral("elsewhere")).isFailed());

    // An item that cannot be opened at all (a folder in its place).
    QDir().mkpath(storage.itemPath(kService, QStringLiteral("folder")));
    EXPECT_TRUE(storage.get(kService, QStringLiteral("folder")).isFailed());

    // The overwritten item, the renamed copy and the folder are all left out, yet the listing
    // itself still succeeds.
    EXPECT_EQ(storage.accounts(kService), (QStringList{QStringLiteral("good"), QStringLiteral("moved")}));
    EXPECT_EQ(storage.get(kService, QStringLiteral("good")).value, QByteArray("hunter2-value"));
    // Without this, an empty log would let the next check pass without proving anything.
    EXPECT_FALSE(log.all().isEmpty());
    EXPECT_FALSE(log.all().contains(QStringLiteral("hunter2")));
}

TEST_F(FileSecureStorageTest, UnusableFolderIsAnErrorNotACrash)
{
    QDir().mkpath(dataHome() + QStringLiteral("/Marrowick"));
    // A plain file takes the folder's path, so the folder cannot be created, whatever rights the
    // test runs with.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    mk::test::LogCapture log;
    FileSecureStorage storage;
    const auto written = storage.set(kService, QStringLiteral("ann"), "hunter2-value");
    EXPECT_TRUE(written.isFailed());
    EXPECT_FALSE(written.error.isEmpty());
    EXPECT_FALSE(storage.get(kService, QStringLiteral("ann")).isOk());
    EXPECT_FALSE(log.all().contains(QStringLiteral("hunter2")));
}

TEST_F(FileSecureStorageTest, FactoryFallsBackToFilesWithoutAKeyring)
{
    // Starts before the factory runs, so a message logged during creation is counted too.
    mk::test::LogCapture log;
    auto storage = SecureStorage::create(false);
    ASSERT_TRUE(storage->set(kService, QStringLiteral("ann"), "s").isOk());
    EXPECT_EQ(allFilesUnder(folder()).size(), 1);
    EXPECT_TRUE(log.all().contains(QStringLiteral("owner-only files")));
    // A desktop without a keyring is no fault: said plainly, not warned.
    EXPECT_EQ(log.at(QtInfoMsg).filter(QStringLiteral("owner-only files")).size(), 1) << log.all().toStdString();
    EXPECT_TRUE(log.at(QtWarningMsg).isEmpty()) << log.all().toStdString();
}

} // namespace
