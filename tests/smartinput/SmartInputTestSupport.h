#pragma once

#include "platform/Calendar.h"
#include "platform/Timestamp.h"
#include "smartinput/NLChipInfo.h"
#include "support/QtPrinters.h"
#include "support/TimeZonePin.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace mk::test {

inline const QString kDayEmoji = QStringLiteral("\U0001F4C5");
inline const QString kTimeEmoji = QStringLiteral("\u23F0");
inline const QString kRepeatEmoji = QStringLiteral("\U0001F504");
inline const QString kHighEmoji = QStringLiteral("\U0001F534");
inline const QString kMediumEmoji = QStringLiteral("\U0001F7E1");
inline const QString kProjectEmoji = QStringLiteral("\U0001F4C1");

// Parser tests run in a zone with DST (New York switches to summer time on
// Sunday 2025-03-09) and a pinned locale; the reference day is Wednesday
// 2025-03-05 unless a row says otherwise.
class ParserTest : public ::testing::Test {
protected:
    TimeZonePin pin{QStringLiteral("America/New_York"), QStringLiteral("en_US")};
    Calendar calendar; // the pinned default zone

    Timestamp at(int year, int month, int day, int hour = 0, int minute = 0) const
    {
        return *calendar.date({.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
    }
    Timestamp wednesday() const { return at(2025, 3, 5); }

    // "2025-03-07 00:00" in the pinned zone, or "none".
    QString show(std::optional<Timestamp> t) const { return t ? show(*t) : QStringLiteral("none"); }
    QString show(Timestamp t) const
    {
        const DateFields f = calendar.fields(t);
        return QString::asprintf("%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute);
    }
};

inline QSet<QString> skipSet(const QStringList& keys)
{
    return QSet<QString>(keys.cbegin(), keys.cend());
}

inline QString categoryName(NLChipCategory c)
{
    switch (c) {
    case NLChipCategory::date: return QStringLiteral("date");
    case NLChipCategory::time: return QStringLiteral("time");
    case NLChipCategory::recurring: return QStringLiteral("recurring");
    case NLChipCategory::priority: return QStringLiteral("priority");
    case NLChipCategory::project: return QStringLiteral("project");
    }
    return {};
}

// A chip as one comparable line: emoji, label, category, matched text.
inline QString describe(const NLChipInfo& chip)
{
    return chip.emoji + QLatin1Char('|') + chip.label + QLatin1Char('|') + categoryName(chip.category) +
           QLatin1Char('|') + chip.matchedText;
}

inline QStringList describe(const QList<NLChipInfo>& chips)
{
    QStringList out;
    for (const NLChipInfo& c : chips)
        out << describe(c);
    return out;
}

inline QString optionalText(const std::optional<QString>& s)
{
    return s ? *s : QStringLiteral("<none>");
}

} // namespace mk::test
