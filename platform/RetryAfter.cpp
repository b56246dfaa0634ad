/*
 * Turns a Retry-After value into seconds to wait, or nothing. retryAfterSeconds tries its readings
 * in order: plain digits, then other numbers, then a date through imfFixdate, whose distance from
 * now is the wait. Neither function keeps state; the current time comes from the caller.
 */
#include "platform/RetryAfter.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace mk {

std::optional<double> retryAfterSeconds(QByteArrayView value, Timestamp now)
{
    const QByteArray text = value.toByteArray().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Delta-seconds of more digits than a double keeps still ask for a long
    // wait (the caller's cap), not for none.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Fifteen digits stay below 2^53 and convert exactly; longer runs give the largest finite
        // double, as several hundred digits would overflow.
        return text.size() > 15 ? std::numeric_limits<double>::max() : text.toDouble();
    }
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // Signed and fractional values land here, such as "-5" or "1.5". Qt also reads "inf" and "nan"
    // as numbers, hence the finite check.
    if (isNumber)
        return std::isfinite(number) ? std::optional(number) : std::nullopt;
    const std::optional<Timestamp> date = imfFixdate(text);
    if (!date)
        return std::nullopt;
    return double(date->micros - now.micros) / 1e6;
}

std::optional<Timestamp> imfFixdate(QByteArrayView text)
{
    // "EEE, dd MMM yyyy HH:mm:ss 'GMT'", English names, always 29 characters.
    static constexpr std::array<const char*, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length test must stay first: it keeps the fixed positions below inside the text.
    if (text.size() != 29 || text.sliced(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.sliced(25) != " GMT")
        return std::nullopt;
    const QByteArrayView day = text.first(3);
    if (std::none_of(kDays.begin(), kDays.end(), [&](const char* d) { return day == d; }))
        return std::nullopt;
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (text.sliced(8, 3) == kMonths[size_t(i)])
            month = i + 1;
    if (month == 0)
        return std::nullopt;
    // Gives -1 at the first non-digit, so signs and padding spaces are refused.
    const auto number = [&](qsizetype pos, qsizetype n) -> int {
        int v = 0;
        for (qsizetype i = pos; i < pos + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const int dd = number(5, 2), yyyy = number(12, 4), hh = number(17, 2), mm = number(20, 2), ss = number(23, 2);
    if (dd < 0 || yyyy < 0 || hh < 0 || mm < 0 || ss < 0)
        return std::nullopt;
    const QDate date(yyyy, month, dd);
    const QTime time(hh, mm, ss);
    // Refuses days a month lacks, such as 31 Feb, and second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return Timestamp::fromDateTime(QDateTime(date, time, Qt::UTC));
}

} // namespace mk
