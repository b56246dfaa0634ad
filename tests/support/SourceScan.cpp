/*
 * Reads the source files of a fixed list of folders into memory and searches them line by line.
 * The public queries share one cached tree, and each first reports that tree's refusals as
 * failures of the running test, then still answers from what was read. quotedOutside() only builds
 * a pattern and leaves the search to linesMatching().
 */
#include "support/SourceScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace mk::test {

namespace {

// Only these folders are scanned, and a folder missing from the list is not reported, so a new
// source folder has to be added here.
const QStringList kShippedFolders = {
    QStringLiteral("platform"), QStringLiteral("cloud"),      QStringLiteral("models"),  QStringLiteral("diagnostics"),
    QStringLiteral("store"),    QStringLiteral("smartinput"), QStringLiteral("account"), QStringLiteral("session"),
    QStringLiteral("sharing"),  QStringLiteral("stats"),      QStringLiteral("updater"), QStringLiteral("ui"),
    QStringLiteral("app"),      QStringLiteral("server"),
};

// The shipped tree, read once per test program.
const SourceTree& shippedTree()
{
    static const SourceTree tree = readSourceTree(QStringLiteral(MK_SOURCE_ROOT));
    return tree;
}

// Fails the running test when the tree read is not the whole shipped tree,
// or a home it names was not read: what it found would say nothing.
void refuseAPartialScan(const QStringList& homes)
{
    const SourceTree& tree = shippedTree();
    // ADD_FAILURE does not return from the function, so all refusals are listed in one run.
    for (const QString& refusal : tree.refusals)
        ADD_FAILURE() << "the shipped sources were not all read: " << refusal.toStdString();
    // Homes are compared as exact relative paths, so one that was moved or misspelled is caught
    // here.
    for (const QString& home : homes)
        if (!tree.lines.contains(home))
            ADD_FAILURE() << "the home " << home.toStdString() << " is not among the shipped sources read";
}

} // namespace

SourceTree readSourceTree(const QString& root)
{
    SourceTree tree;
    const QDir base(root);
    for (const QString& folder : kShippedFolders) {
        if (!QFileInfo(base.filePath(folder)).isDir()) {
            tree.refusals << QStringLiteral("no folder %1 under %2").arg(folder, root);
            continue;
        }
        int read = 0;
        QDirIterator it(base.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                tree.refusals << QStringLiteral("%1 could not be read: %2").arg(path, file.errorString());
                continue;
            }
            // Keys are relative to the root: with root "/src", the file "/src/ui/a.cpp" is stored
            // as "ui/a.cpp".
            tree.lines.insert(base.relativeFilePath(path), QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
            ++read;
        }
        // Counts files actually read, so a folder whose files all failed to open is refused too,
        // besides the refusal for each file.
        if (read == 0)
            tree.refusals << QStringLiteral("no source was read under %1").arg(base.filePath(folder));
    }
    return tree;
}

QStringList shippedSources()
{
    refuseAPartialScan({});
    QStringList files = shippedTree().lines.keys();
    files.sort();
    return files;
}

QStringList linesMatching(const QRegularExpression& pattern, const QStringList& homes)
{
    refuseAPartialScan(homes);
    QStringList hits;
    const auto& all = shippedTree().lines;
    QStringList files = all.keys();
    // A QHash has no fixed order; sorting keeps the hits the same from run to run.
    files.sort();
    for (const QString& file : files) {
        if (homes.contains(file))
            continue;
        const QStringList& lines = all[file];
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!lines[i].trimmed().startsWith(QLatin1String("//")) && pattern.match(lines[i]).hasMatch())
                hits << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines[i].trimmed());
    }
    return hits;
}

QStringList quotedOutside(const QString& text, const QStringList& homes)
{
    // The quotes are part of the pattern, so searching for tasks finds "tasks" but not
    // "tasks/old"; escaping makes a dot match only a dot.
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    return linesMatching(QRegularExpression(QRegularExpression::escape(quoted)), homes);
}

} // namespace mk::test
