/*
 * Splits a microsecond timestamp into UTC calendar fields with integer arithmetic, then prints
 * them at the precision asked for. The three formatters share civil(), so they agree on the date,
 * and finer parts are cut off, never rounded up.
 */
#include "diagnostics/UtcTimeText.h"

#include <cstdio>

namespace mk::UtcTimeText {

namespace {

struct Civil {
    qint64 year;
    int month, day, hour, minute, second, millis;
};

// Rounds towards minus infinity, where plain division rounds towards zero. Times before 1970 need
// this: -1 microsecond becomes -1 ms, day -1 and 86,399,999 ms of that day, which is
// 1969-12-31T23:59:59.999Z.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method).
Civil civil(Timestamp t)
{
    const qint64 ms = floorDiv(t.micros, 1000);
    const qint64 days = floorDiv(ms, 86'400'000);
    const qint64 msOfDay = ms - days * 86'400'000;

    // Counts from 1 March of year 0, which puts the leap day at the end of each counted year.
    const qint64 z = days + 719'468;
    const qint64 era = floorDiv(z, 146'097);
    const qint64 doe = z - era * 146'097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0: doy 365 gives mp 11 and day 29, so 29 February, and the year
    // then goes up by one.
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    return {year,
            month,
            day,
            int(msOfDay / 3'600'000),
            int(msOfDay / 60'000 % 60),
            int(msOfDay / 1000 % 60),
            int(msOfDay % 1000)};
}

} // namespace

QString iso8601Millis(Timestamp t)
{
    const Civil c = civil(t);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second, c.millis);
    return QString::fromLatin1(buf, n);
}

QString iso8601Seconds(Timestamp t)
{
    const Civil c = civil(t);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(c.year),
                                c.month, c.day, c.hour, c.minute, c.second);
    return QString::fromLatin1(buf, n);
}

QString dayKey(Timestamp t)
{
    const Civil c = civil(t);
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
    return QString::fromLatin1(buf, n);
}

} // namespace mk::UtcTimeText
