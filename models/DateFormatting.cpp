/*
 * Supplies the shared date formatters and the small texts beside them: day names relative to today
 * and times of day. Each accessor builds its formatter on the first call and returns the same
 * object by reference afterwards. relativeLabel falls back to shortDate, and displayTime asks
 * localePrefers24Hour when its caller names no hour style. displayTime works on plain text and
 * uses no formatter.
 */
#include "models/DateFormatting.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"

#include <QList>

namespace mk {

// Function-local statics: each formatter is built once, safely against
// simultaneous first calls. The locale and zone stay unset so each use reads
// the current ones.

const DateFormat& DateFormatting::shortDate()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("MMM d"));
    return format;
}

const DateFormat& DateFormatting::monthYear()
{
    // Lower-case yyyy is the calendar year; YYYY would be the week-based year, which can differ in
    // the days around New Year.
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("MMMM yyyy"));
    return format;
}

const DateFormat& DateFormatting::weekday()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("EEEE"));
    return format;
}

const DateFormat& DateFormatting::weekdayShortDate()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("EEEE, MMM d"));
    return format;
}

const DateFormat& DateFormatting::weekdayFullDate()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("EEEE, MMMM d"));
    return format;
}

const DateFormat& DateFormatting::dateStringFormat()
{
    // The same pattern as weekdayFullDate but a separate object, so a change to one leaves the
    // other alone.
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("EEEE, MMMM d"));
    return format;
}

const DateFormat& DateFormatting::mediumDate()
{
    static const DateFormat format = DateFormat::withStyles(DateStyle::Medium, DateStyle::None);
    return format;
}

const DateFormat& DateFormatting::shortTime()
{
    static const DateFormat format = DateFormat::withStyles(DateStyle::None, DateStyle::Short);
    return format;
}

const DateFormat& DateFormatting::timeHourMinute()
{
    // Fixed to a 12-hour clock with an AM/PM marker, unlike shortTime, whose style follows the
    // locale.
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("h:mm a"));
    return format;
}

const DateFormat& DateFormatting::shortDateYear()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("MMM d, yyyy"));
    return format;
}

const DateFormat& DateFormatting::isoDate()
{
    static const DateFormat format = DateFormat::machine(QStringLiteral("yyyy-MM-dd"));
    return format;
}

const DateFormat& DateFormatting::isoDateTime()
{
    static const DateFormat format = DateFormat::machine(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return format;
}

bool DateFormatting::localePrefers24Hour()
{
    // The skeleton j asks for the locale's preferred hour. A 12-hour locale gives a pattern such
    // as "h a", where the letter a is the AM/PM marker.
    const QString pattern = DateFormat::patternForSkeleton(QStringLiteral("j"));
    return !pattern.contains(u'a');
}

QString DateFormatting::relativeLabel(Timestamp date)
{
    return relativeLabel(date, Clock::system().now(), Calendar());
}

QString DateFormatting::relativeLabel(Timestamp date, Timestamp now, const Calendar& calendar)
{
    if (calendar.isSameDay(date, now))
        return QStringLiteral("Today");
    // Steps by a calendar day, not 24 hours, since a day with a clock change can last 23 or 25. If
    // the step gives no date, this label is skipped.
    const auto tomorrow = calendar.adding(CalendarUnit::Day, 1, now);
    if (tomorrow && calendar.isSameDay(date, *tomorrow))
        return QStringLiteral("Tomorrow");
    const auto yesterday = calendar.adding(CalendarUnit::Day, -1, now);
    if (yesterday && calendar.isSameDay(date, *yesterday))
        return QStringLiteral("Yesterday");
    return shortDate().format(date);
}

QString DateFormatting::displayTime(const QString& time, std::optional<bool> use24Hour)
{
    QList<qint64> numbers;
    for (const QString& field : time.split(u':', Qt::SkipEmptyParts)) {
        if (const auto number = TextUtil::parseInteger(field))
            numbers.append(*number);
    }
    if (numbers.size() != 2)
        return time;
    const qint64 hour = numbers[0];
    const qint64 minute = numbers[1];
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return time;

    // A present false counts as a choice and forces the 12-hour form; only an absent value asks
    // the locale. Padding turns "9:5" into "09:05".
    if (use24Hour ? *use24Hour : localePrefers24Hour())
        return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));

    // Hours 0 and 12 both show as 12, and 15 % 12 gives 3. So "00:30" becomes "12:30 AM", and
    // "15:00" becomes "3 PM" because zero minutes are left out.
    const qint64 displayHour = hour == 0 || hour == 12 ? 12 : hour % 12;
    QString text = QString::number(displayHour);
    if (minute != 0)
        text += QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    text += hour < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
    return text;
}

} // namespace mk
