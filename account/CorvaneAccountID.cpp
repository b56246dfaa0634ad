/*
 * Checks the shape of an account identifier by fixed character positions, without changing the
 * text.
 */
#include "account/CorvaneAccountID.h"

namespace mk {

namespace {

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

bool CorvaneAccountID::isWellFormed() const
{
    // ca_ xxxxxxxx-xxxx-7xxx-[89ab]xxx-xxxxxxxxxxxx
    static constexpr qsizetype kLength = 3 + 36;
    // The exact length, 39, is tested first so that the fixed indices below stay in range.
    if (raw.size() != kLength || !raw.startsWith(QLatin1String("ca_")))
        return false;
    const QStringView uuid = QStringView(raw).mid(3);
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? uuid[i] != u'-' : !isLowerHex(uuid[i]))
            return false;
    }
    // Index 14 opens the third group, index 19 the fourth.
    const QChar variant = uuid[19];
    return uuid[14] == u'7' && (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

} // namespace mk
