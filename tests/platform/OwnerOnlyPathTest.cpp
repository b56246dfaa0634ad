// Settings, secrets and data are the user's alone: whatever mode an earlier
// run, a restore or the user left them in, each start narrows them again.
#include "platform/FileSecureStorage.h"
#include "platform/OwnerOnlyPath.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The mode bits as stored; root reads them like anyone.
mode_t modeOf(const QString& path)
{
    // Zeroed because EXPECT_EQ doesn't stop the function: if lstat fails, the mode returned is 0
    // and not leftover stack bytes.
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // Drops the file type bits and keeps the permissions along with setuid, setgid and sticky, so
    // one of those left set would also fail a comparison with 0700.
    return st.st_mode & 07777;
}

// Returns void because ASSERT_ macros need it; a failed one leaves this helper, not the test that
// called it.
void makeWithMode(const QString& path, mode_t mode, bool folder)
{
    if (folder) {
        ASSERT_TRUE(QDir().mkpath(path));
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"k":1})");
    }
    // Set last and by chmod: the umask can take bits from a newly created file, such as the group
    // write in 0620, and 0400 would refuse the write above.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(OwnerOnlyPath, TheSettingsFolderAndFileAreNarrowedWhenLoaded)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Marrowick"));
    const QString file = folder + QStringLiteral("/settings.json");
    {
        // Ends before the modes are widened, so the value checked below has to come from disk.
        mk::Settings earlier(file);
        earlier.set(QStringLiteral("k"), qint64(1));
    }
    // As an older build, or the user, left them.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    // Construction alone must narrow both; nothing is set through this instance.
    const mk::Settings settings(file);
    EXPECT_EQ(settings.intValue(QStringLiteral("k")), 1) << "read as before";
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(OwnerOnlyPath, TheSecretsFolderIsNarrowedWhenOpened)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("secrets"));
    makeWithMode(folder, 0755, true);
    const mk::FileSecureStorage storage(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(OwnerOnlyPath, NarrowsOnlyWhatOthersCanReach)
{
    struct Case {
        const char* name;
        bool folder;
        mode_t before;
        // In each row this is `before & 0700`: 0755 gives 0700, while 0500 stays 0500, so
        // narrowing adds no owner bits.
        mode_t after;
    };
    const Case cases[] = {
        {"a folder others can read", true, 0755, 0700},     {"a folder only the group can enter", true, 0710, 0700},
        {"a folder already the owner's", true, 0700, 0700}, {"a folder the owner keeps narrower", true, 0500, 0500},
        {"a file others can read", false, 0644, 0600},      {"a file the group can write", false, 0620, 0600},
        {"a file already the owner's", false, 0600, 0600},  {"a read-only file of the owner's", false, 0400, 0400},
    };
    QTemporaryDir root;
    int n = 0;
    for (const Case& c : cases) {
        const QString path = root.filePath(QString::number(n++));
        makeWithMode(path, c.before, c.folder);
        EXPECT_TRUE(mk::narrowToOwner(path)) << c.name;
        EXPECT_EQ(modeOf(path), c.after) << c.name;
    }
    // A link is not followed: its target is not ours to change.
    const QString target = root.filePath(QStringLiteral("target"));
    makeWithMode(target, 0644, false);
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(mk::narrowToOwner(link));
    EXPECT_EQ(modeOf(target), 0644u);
    // A path that doesn't exist counts as success, since nothing is there to narrow.
    EXPECT_TRUE(mk::narrowToOwner(root.filePath(QStringLiteral("missing"))));
}

} // namespace
