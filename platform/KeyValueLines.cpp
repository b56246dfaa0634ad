/*
 * Walks the text once, counting blank and comment lines too, so a kept line's number matches its
 * place in the file.
 */
#include "platform/KeyValueLines.h"

namespace mk {

std::vector<KeyValueLine> keyValueLines(const QByteArray& text)
{
    QByteArray all = text;
    all.replace("\r\n", "\n");
    std::vector<KeyValueLine> lines;
    int number = 0;
    qsizetype at = 0;
    while (at < all.size()) {
        ++number;
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            end = all.size();
        const QString line = QString::fromUtf8(all.mid(at, end - at)).trimmed();
        at = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        KeyValueLine entry;
        entry.number = number;
        entry.hasEquals = eq >= 0;
        // Without an "=", eq is -1 and left(-1) returns the whole line; "a = b=c" splits into "a"
        // and "b=c".
        entry.key = line.left(eq).trimmed();
        entry.value = entry.hasEquals ? line.mid(eq + 1).trimmed() : QString();
        lines.push_back(std::move(entry));
    }
    return lines;
}

} // namespace mk
