/*
 * Converts between microsecond instants and seconds, ICU dates and QDateTime; floor rounds
 * downward before the epoch too, so -0.0000015 s becomes -2 micros.
 */
#include "platform/Timestamp.h"

#include <cmath>

namespace mk {

Timestamp Timestamp::fromSeconds(double seconds)
{
    return {qint64(std::floor(seconds * 1e6))};
}

Timestamp Timestamp::fromUDate(double udate)
{
    return {qint64(std::floor(udate * 1e3))};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dt)
{
    return fromMillis(dt.toMSecsSinceEpoch());
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(), Qt::UTC);
}

} // namespace mk
