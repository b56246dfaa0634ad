#pragma once

#include "platform/Timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace mk::test {

// An instant given as a UTC wall-clock time.
inline Timestamp utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

} // namespace mk::test
