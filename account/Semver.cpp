/*
 * Compares dotted versions by splitting both into numbers and taking the first difference from the
 * left.
 */
#include "account/Semver.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace mk {

namespace {

// A whole decimal number with an optional sign; anything else is 0. Values
// beyond 64 bits saturate rather than wrap.
qint64 component(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
        // Tested before multiplying, because signed overflow is undefined. Later digits are still
        // checked, so a letter after them still gives 0.
        if (value < (std::numeric_limits<qint64>::max() - 9) / 10)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

QList<qint64> components(QStringView text)
{
    QList<qint64> out;
    // Empty parts are dropped, so "1..2" reads as 1 and 2.
    for (QStringView part : text.tokenize(u'.', Qt::SkipEmptyParts))
        out.append(component(part));
    return out;
}

} // namespace

int Semver::compare(QStringView a, QStringView b)
{
    const QList<qint64> x = components(a);
    const QList<qint64> y = components(b);
    const qsizetype n = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Padding with 0 makes "1.2" equal to "1.2.0". Numbers are compared, not text, so "1.10"
        // is above "1.9".
        const qint64 l = i < x.size() ? x[i] : 0;
        const qint64 r = i < y.size() ? y[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

} // namespace mk
