#pragma once

#include "platform/Timestamp.h"

#include <QString>

namespace mk {

// Machine time texts in UTC for logs and telemetry. They sit on the logging
// hot path, so they are plain arithmetic instead of a locale-aware formatter.
namespace UtcTimeText {

// 2026-03-01T08:15:30.125Z
QString iso8601Millis(Timestamp t);
// 2026-03-01T08:15:30Z
QString iso8601Seconds(Timestamp t);
// 2026-03-01
QString dayKey(Timestamp t);

} // namespace UtcTimeText

} // namespace mk
