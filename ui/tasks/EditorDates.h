#pragma once

#include "platform/Timestamp.h"

#include <QDate>
#include <QTime>

namespace mk {

// The editor's pickers show days and times in the current calendar; these
// convert between its instants and the pickers' values.
QDate localDate(Timestamp t);
QTime localTime(Timestamp t);
// `t` moved to `day`, keeping its time of day.
Timestamp withDay(Timestamp t, QDate day);
// Today (by `now`) at the time's hour and minute.
Timestamp todayAt(Timestamp now, QTime time);

} // namespace mk
