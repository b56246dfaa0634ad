// The source scans behind the one-home checks read the whole shipped tree or
// say they did not: a check that passes having read nothing proves nothing.
#include "support/SourceScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

const QStringList kFolders = {"platform", "cloud",   "models", "diagnostics", "store", "smartinput", "account",
                              "session",  "sharing", "stats",  "updater",     "ui",    "app",        "server"};

// A tree of the shipped folders, one header in each (one in a subfolder).
void makeTree(const QDir& root)
{
    for (const QString& folder : kFolders) {
        ASSERT_TRUE(root.mkpath(folder + QStringLiteral("/inner")));
        QFile file(root.filePath(folder + QStringLiteral("/inner/A.h")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#pragma once\n");
    }
}

struct Damage {
    const char* name;
    // What is done to a whole tree; the folder it names is the one refused.
    std::function<void(QDir&)> apply;
    const char* refusedFolder;
};

TEST(SourceScan, ATreeThatIsNotWholeIsRefusedByName)
{
    const Damage damages[] = {
        {"nothing at all", [](QDir& root) { root.removeRecursively(); }, nullptr},
        {"a folder renamed", [](QDir& root) { root.rename("store", "store-old"); }, "store"},
        {"a folder emptied", [](QDir& root) { QFile::remove(root.filePath("ui/inner/A.h")); }, "ui"},
        {"a folder holding only other files",
         [](QDir& root) { QFile::rename(root.filePath("server/inner/A.h"), root.filePath("server/inner/A.txt")); },
         "server"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.filePath(QStringLiteral("src")));
        makeTree(root);
        ASSERT_TRUE(readSourceTree(root.path()).refusals.isEmpty()) << "a whole tree was refused";
        damage.apply(root);
        const SourceTree tree = readSourceTree(root.path());
        if (!damage.refusedFolder) {
            EXPECT_EQ(tree.refusals.size(), kFolders.size()) << tree.refusals.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(tree.refusals.size(), 1) << tree.refusals.join('\n').toStdString();
        EXPECT_TRUE(tree.refusals.front().contains(QLatin1String(damage.refusedFolder)))
            << tree.refusals.front().toStdString();
        EXPECT_EQ(tree.lines.size(), kFolders.size() - 1);
    }
}

TEST(SourceScan, TheShippedTreeIsReadWhole)
{
    // A refusal of the shipped tree would fail this test by itself.
    EXPECT_TRUE(shippedSources().contains(QStringLiteral("models/SettingsKeys.h")));
}

TEST(SourceScan, AHomeThatWasNotReadFailsTheCheck)
{
    EXPECT_NONFATAL_FAILURE(
        (void)linesMatching(QRegularExpression(QStringLiteral("x")), {QStringLiteral("models/NoSuchHome.h")}),
        "models/NoSuchHome.h");
}

} // namespace
} // namespace mk::test
