#include "support/SourceScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

namespace mk::test {

namespace {

const QStringList kShippedFolders = {
    QStringLiteral("platform"), QStringLiteral("cloud"),      QStringLiteral("models"),  QStringLiteral("diagnostics"),
    QStringLiteral("store"),    QStringLiteral("smartinput"), QStringLiteral("account"), QStringLiteral("session"),
    QStringLiteral("sharing"),  QStringLiteral("stats"),      QStringLiteral("updater"), QStringLiteral("ui"),
    QStringLiteral("app"),      QStringLiteral("server"),
};

QDir root()
{
    return QDir(QStringLiteral(MK_SOURCE_ROOT));
}

// Each file's lines, read once per test program.
const QHash<QString, QStringList>& sourceLines()
{
    static const QHash<QString, QStringList> lines = [] {
        QHash<QString, QStringList> out;
        const QDir base = root();
        for (const QString& folder : kShippedFolders) {
            QDirIterator it(base.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                out.insert(base.relativeFilePath(path), QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
            }
        }
        return out;
    }();
    return lines;
}

} // namespace

QStringList shippedSources()
{
    QStringList files = sourceLines().keys();
    files.sort();
    return files;
}

QStringList linesMatching(const QRegularExpression& pattern, const QStringList& homes)
{
    QStringList hits;
    const auto& all = sourceLines();
    for (const QString& file : shippedSources()) {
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
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    return linesMatching(QRegularExpression(QRegularExpression::escape(quoted)), homes);
}

} // namespace mk::test
