#pragma once

#include "platform/Timestamp.h"

#include <QByteArrayView>
#include <optional>

namespace mk {

// How long a server's "Retry-After" asks a client to wait: one reading for
// every client of the app, each of which bounds the answer by its own cap.
//
// Invariant: whatever the header holds (a number of any size or sign, a
// date, garbage), the answer is a finite number of seconds or nothing.

// Seconds from `now` that `value` asks for: delta-seconds, or an IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"). A past date gives a negative wait, to be
// clamped by the caller. Nothing for an empty or unreadable value.
std::optional<double> retryAfterSeconds(QByteArrayView value, Timestamp now);

// An IMF-fixdate, English names and "GMT", exactly 29 characters; nothing otherwise.
std::optional<Timestamp> imfFixdate(QByteArrayView text);

} // namespace mk
