#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <compare>

namespace mk {

// An instant in microseconds since the Unix epoch: the precision the document
// database keeps, so every instant is truncated to it when it is made.
struct Timestamp {
    qint64 micros = 0;

    static constexpr Timestamp fromMicros(qint64 us) { return {us}; }
    static constexpr Timestamp fromMillis(qint64 ms) { return {ms * 1000}; }
    static Timestamp fromSeconds(double seconds);
    static Timestamp fromDateTime(const QDateTime& dt);

    // Rounded down, also before the epoch; never overflows at the extremes.
    constexpr qint64 toMillis() const { return micros / 1000 - (micros % 1000 < 0 ? 1 : 0); }
    double toSeconds() const { return double(micros) / 1e6; }
    // ICU's UDate: milliseconds as a double, keeping the sub-millisecond part.
    double toUDate() const { return double(micros) / 1e3; }
    static Timestamp fromUDate(double udate);
    QDateTime toDateTime() const;

    constexpr Timestamp addMicros(qint64 us) const { return {micros + us}; }
    constexpr Timestamp addSeconds(qint64 s) const { return {micros + s * 1'000'000}; }

    friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

} // namespace mk
