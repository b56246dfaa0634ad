#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace mk::test {

// Scans the shipped program's sources (every layer's folder, no tests,
// kits, benchmarks or fuzz targets) for text that must have one home.
//
// Invariant: a scan that read less than the whole shipped tree says so and
// fails the test that asked, so "no line matched" always means every
// shipped file was read: a folder missing, renamed or empty, a file that
// cannot be read, or a home named that is not among the files read fails
// the test instead of passing it unread.

// What reading the shipped folders under `root` found: each file's lines
// (by path relative to `root`), and why the tree read is not the whole
// shipped tree (empty when it is).
struct SourceTree {
    QHash<QString, QStringList> lines;
    QStringList refusals;
};
SourceTree readSourceTree(const QString& root);

// The shipped `.h` and `.cpp` files, as paths relative to the source root.
QStringList shippedSources();

// "path:line: text" for each line of a shipped source that matches
// `pattern`, outside the files in `homes` (relative paths). Lines that are
// only a comment are not code and are left out.
QStringList linesMatching(const QRegularExpression& pattern, const QStringList& homes = {});

// The same for a literal text, quoted as in C++ ("text").
QStringList quotedOutside(const QString& text, const QStringList& homes);

} // namespace mk::test
