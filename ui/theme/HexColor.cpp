/*
 * Converts between hex text and colours. Reading trims the text, scans its leading hex digits into
 * one number, then splits that number by the text's length in user-perceived characters. Nothing
 * here reports an error: a length other than 3, 6 or 8 becomes opaque black. An atomic counter
 * records each read, and is the only state the calls share.
 */
#include "ui/theme/HexColor.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <atomic>
#include <limits>

namespace mk {
namespace {

// Relaxed ordering is enough, as the count guards no other data.
std::atomic<quint64> g_parses{0};

bool isAlphanumeric(char32_t c)
{
    // Marks count as well, so a combining accent at the end is not cut from its letter.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads like a string scanner asked for a hexadecimal number: an optional
// "0x" prefix, then digits up to the first that is not one. Nothing scanned
// leaves 0.
quint64 scanHex(QStringView text)
{
    qsizetype i = 0;
    // The prefix is skipped only when a hex digit follows; otherwise the scan stops at the "x" and
    // returns 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 n = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            break;
        // Checked before the shift, which would push the top four bits out: sixteen F digits still
        // fit, and a seventeenth saturates to the maximum.
        if (n > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        n = (n << 4) | quint64(d);
    }
    return n;
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // At the end of the text the finder returns -1, which stops the loop; empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QString trimmedHexText(QAnyStringView text)
{
    // Working on whole code points keeps a surrogate pair from being tested or cut in halves.
    const QList<uint> ucs4 = text.toString().toUcs4();
    qsizetype begin = 0;
    qsizetype end = ucs4.size();
    while (begin < end && !isAlphanumeric(ucs4[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(ucs4[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()) + begin, end - begin);
}

quint64 hexColorParseCount()
{
    return g_parses.load(std::memory_order_relaxed);
}

QColor colorFromHex(QAnyStringView hex)
{
    // Counted before any check, so text that ends up black is included.
    g_parses.fetch_add(1, std::memory_order_relaxed);
    const QString text = trimmedHexText(hex);
    const quint64 n = scanHex(text);
    // The layout follows the length of the text, not the digits scanned, and
    // the top channel takes the whole rest of the number, unmasked.
    switch (characterCount(text)) {
    case 8:
        return QColor::fromRgb(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF),
                               int(qMin<quint64>(n >> 24, 255)));
    // "12G456" has six characters but scans only as 0x12, so it gives red 0, green 0 and blue 18.
    case 6: return QColor::fromRgb(int(qMin<quint64>(n >> 16, 255)), int((n >> 8) & 0xFF), int(n & 0xFF));
    case 3:
        // Times 17 doubles a digit: "F80" becomes 255, 136 and 0, the same as "FF8800".
        return QColor::fromRgb(int(qMin<quint64>((n >> 8) * 17, 255)), int(((n >> 4) & 0xF) * 17), int((n & 0xF) * 17));
    default: return QColor::fromRgb(0, 0, 0);
    }
}

QString colorToHex(const QColor& color)
{
    const QRgba64 c = color.toRgb().rgba64();
    // Scales 16 bits to 8 by integer division: 40000 gives 155, not 156. A channel that began as 8
    // bits, stored as v * 257, comes back exactly.
    const auto channel = [](quint16 v) { return uint(v) * 255u / 65535u; };
    return QStringLiteral("#%1%2%3")
        .arg(channel(c.red()), 2, 16, QLatin1Char('0'))
        .arg(channel(c.green()), 2, 16, QLatin1Char('0'))
        .arg(channel(c.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace mk
