/*
 * Answers calendar questions about timestamps, such as fields, day starts and date sums, through
 * an ICU Gregorian calendar. An ICU calendar is a mutable object: a query sets its time and then
 * reads or changes its fields, so even const methods alter it, and they hold the object's mutex
 * from the first step to the last. Timestamps count microseconds and ICU milliseconds, so values
 * are split on the way in and checked for range on the way out.
 */
#include "platform/Calendar.h"

#include "platform/IcuString.h"

#include <cmath>
#include <limits>
#include <string>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace mk {

namespace {

// ICU works in whole milliseconds; the sub-millisecond part of a Timestamp is
// carried beside it so arithmetic keeps the caller's precision.
struct SplitInstant {
    qint64 millis;
    // 0 to 999, also for times before the epoch.
    qint64 extraMicros;
};

SplitInstant split(Timestamp t)
{
    // The remainder directly: multiplying back overflows at the extremes.
    const qint64 rest = t.micros % 1000;
    // For -1 microsecond the remainder is -1 and becomes 999, to be added to millisecond -1, the
    // one below.
    return {t.toMillis(), rest < 0 ? rest + 1000 : rest};
}

// Largest |milliseconds| whose microseconds still fit a qint64.
constexpr double kMaxTimestampMillis = double(std::numeric_limits<qint64>::max() / 1000) - 1.0;

std::optional<Timestamp> toTimestamp(UDate millis, qint64 extraMicros)
{
    // Checked before the cast, because converting a double that doesn't fit a qint64 is undefined.
    if (!std::isfinite(millis) || std::fabs(millis) > kMaxTimestampMillis)
        return std::nullopt;
    return Timestamp::fromMillis(qint64(millis)).addMicros(extraMicros);
}

UCalendarDateFields icuField(CalendarUnit unit)
{
    switch (unit) {
    case CalendarUnit::Second: return UCAL_SECOND;
    case CalendarUnit::Minute: return UCAL_MINUTE;
    // Adding hours moves by elapsed time, while adding days or larger units keeps the clock time
    // across a daylight saving change.
    case CalendarUnit::Hour: return UCAL_HOUR_OF_DAY;
    case CalendarUnit::Day: return UCAL_DATE;
    case CalendarUnit::Week: return UCAL_WEEK_OF_YEAR;
    case CalendarUnit::Month: return UCAL_MONTH;
    case CalendarUnit::Year: return UCAL_YEAR;
    }
    return UCAL_DATE;
}

icu::Locale localeFor(const QString& localeId)
{
    return localeId.isEmpty() ? icu::Locale::getDefault() : icu::Locale(localeId.toUtf8().constData());
}

// Takes ownership of `zone`: the ICU calendar adopts it, so the caller must not delete it.
std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) {
        // Only an unusable locale gets here; the root locale always works.
        status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString(u"Etc/UTC")), icu::Locale::getRoot(), status);
    }
    // Lenient calendars carry out-of-range fields over instead of failing, which date() passes on
    // to its callers: 30 February 2023 becomes 2 March.
    calendar->setLenient(true);
    return calendar;
}

// Making a calendar reads the locale's week data and the zone's rules again,
// and screens make one for each figure, each card and each key typed. A copy
// of the last one this thread made for the same default zone and locale is
// that same calendar, so it is handed out instead; a changed default zone or
// locale makes a new one.
std::unique_ptr<icu::Calendar> defaultCalendar()
{
    struct Last {
        std::unique_ptr<icu::Calendar> calendar;
        std::string locale;
    };
    // One per thread, so the cached calendar needs no lock.
    thread_local Last last;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!last.calendar || last.locale != locale.getName() || last.calendar->getTimeZone() != *zone) {
        // The calendar adopts the zone, hence release(); the comparison above had to come first,
        // while `zone` still held it.
        last.calendar = makeCalendar(zone.release(), locale);
        last.locale = locale.getName();
    }
    std::unique_ptr<icu::Calendar> copy(last.calendar->clone());
    UErrorCode status = U_ZERO_ERROR;
    // The clone carries the cached calendar's time, whereas a newly made calendar starts at the
    // present.
    copy->setTime(icu::Calendar::getNow(), status);
    return copy;
}

} // namespace

Calendar::Calendar() : m_calendar(defaultCalendar()) {}

Calendar::Calendar(const QString& zoneId, const QString& localeId)
    : m_calendar(makeCalendar(icu::TimeZone::createTimeZone(icustr::copy(zoneId)), localeFor(localeId)))
{
}

Calendar::~Calendar() = default;

Calendar::Calendar(const Calendar& other)
{
    // The source is locked because its const methods change the calendar being cloned. The new
    // object's own mutex needs no locking, as no other thread can know it yet.
    std::lock_guard lock(other.m_mutex);
    m_calendar.reset(other.m_calendar->clone());
}

Calendar& Calendar::operator=(const Calendar& other)
{
    if (this == &other)
        return *this;
    // Cloned under the source's lock, then stored under this object's, never holding both. Two
    // threads assigning a = b and b = a would otherwise be able to deadlock.
    std::unique_ptr<icu::Calendar> copy;
    {
        std::lock_guard lock(other.m_mutex);
        copy.reset(other.m_calendar->clone());
    }
    std::lock_guard lock(m_mutex);
    m_calendar = std::move(copy);
    return *this;
}

QString Calendar::zoneId() const
{
    std::lock_guard lock(m_mutex);
    icu::UnicodeString id;
    m_calendar->getTimeZone().getID(id);
    return icustr::toQString(id);
}

int Calendar::firstWeekday() const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek day = m_calendar->getFirstDayOfWeek(status);
    // Weekdays count from 1 for Sunday to 7 for Saturday, so a failure reads as Sunday.
    return U_SUCCESS(status) ? int(day) : 1;
}

DateFields Calendar::fields(Timestamp t) const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(UDate(split(t).millis), status);
    auto get = [&](UCalendarDateFields f) { return m_calendar->get(f, status); };
    DateFields out;
    // The extended year runs on through zero (1 BC is 0), where the plain year field would need
    // the era beside it.
    out.year = get(UCAL_EXTENDED_YEAR);
    // ICU counts months from 0, so January is 0 there and 1 here; date() subtracts the one again.
    out.month = get(UCAL_MONTH) + 1;
    out.day = get(UCAL_DATE);
    out.hour = get(UCAL_HOUR_OF_DAY);
    out.minute = get(UCAL_MINUTE);
    out.second = get(UCAL_SECOND);
    out.weekday = get(UCAL_DAY_OF_WEEK);
    // Depends on the locale's week rules, and the last days of December can already be in week 1.
    out.weekOfYear = get(UCAL_WEEK_OF_YEAR);
    return out;
}

int Calendar::weekday(Timestamp t) const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(UDate(split(t).millis), status);
    return m_calendar->get(UCAL_DAY_OF_WEEK, status);
}

std::optional<Timestamp> Calendar::date(const DateComponents& c) const
{
    std::lock_guard lock(m_mutex);
    // Drops the fields left by the previous query. A date part not given then takes ICU's default:
    // 1970, January or the 1st.
    m_calendar->clear();
    if (c.year)
        m_calendar->set(UCAL_EXTENDED_YEAR, *c.year);
    if (c.month)
        m_calendar->set(UCAL_MONTH, *c.month - 1);
    if (c.day)
        m_calendar->set(UCAL_DATE, *c.day);
    m_calendar->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    m_calendar->set(UCAL_MINUTE, c.minute.value_or(0));
    m_calendar->set(UCAL_SECOND, c.second.value_or(0));
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toTimestamp(millis, 0);
}

std::optional<Timestamp> Calendar::adding(CalendarUnit unit, qint64 amount, Timestamp t) const
{
    // ICU takes a 32-bit amount; a larger one is refused, since the cast below would change its
    // value.
    if (amount < std::numeric_limits<int32_t>::min() || amount > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const SplitInstant at = split(t);
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(UDate(at.millis), status);
    // A day the target month lacks is pulled back to its last: 31 January plus one month is 28 or
    // 29 February.
    m_calendar->add(icuField(unit), int32_t(amount), status);
    const UDate millis = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toTimestamp(millis, at.extraMicros);
}

Timestamp Calendar::startOfDay(Timestamp t) const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(UDate(split(t).millis), status);
    m_calendar->set(UCAL_HOUR_OF_DAY, 0);
    m_calendar->set(UCAL_MINUTE, 0);
    m_calendar->set(UCAL_SECOND, 0);
    // setTime() kept the milliseconds of `t`, so they are cleared like the rest. The microseconds
    // went with split().
    m_calendar->set(UCAL_MILLISECOND, 0);
    const UDate millis = m_calendar->getTime(status);
    // Midnight of a day inside the Timestamp range is inside it too, except
    // at the very first representable day; clamp rather than fail there.
    return toTimestamp(millis, 0).value_or(t);
}

bool Calendar::isSameDay(Timestamp a, Timestamp b) const
{
    return daysBetween(a, b) == 0;
}

qint64 Calendar::daysBetween(Timestamp from, Timestamp to) const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    // Julian day numbers change at local midnight, so this counts calendar days and not spans of
    // 24 hours: 23:59 to 00:01 is 1, and a day of 23 or 25 hours is still 1. The result is
    // negative when `to` is on an earlier day.
    auto julianDay = [&](Timestamp t) {
        m_calendar->setTime(UDate(split(t).millis), status);
        return qint64(m_calendar->get(UCAL_JULIAN_DAY, status));
    };
    const qint64 a = julianDay(from);
    const qint64 b = julianDay(to);
    return b - a;
}

int Calendar::daysInMonth(Timestamp t) const
{
    std::lock_guard lock(m_mutex);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(UDate(split(t).millis), status);
    // The actual maximum is for the month `t` falls in: 29 for February 2024, 28 for February
    // 2023.
    const int days = m_calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

} // namespace mk
