#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace mk::test {

// Scans the shipped program's sources (every layer's folder, no tests,
// kits, benchmarks or fuzz targets) for text that must have one home.

// The shipped `.h` and `.cpp` files, as paths relative to the source root.
QStringList shippedSources();

// "path:line: text" for each line of a shipped source that matches
// `pattern`, outside the files in `homes` (relative paths). Lines that are
// only a comment are not code and are left out.
QStringList linesMatching(const QRegularExpression& pattern, const QStringList& homes = {});

// The same for a literal text, quoted as in C++ ("text").
QStringList quotedOutside(const QString& text, const QStringList& homes);

} // namespace mk::test
