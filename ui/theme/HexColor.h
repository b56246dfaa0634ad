#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QString>

namespace mk {

// Palette colours are kept as hex text and turned into colours only when a
// view draws. Never fails: text that gives no usable layout is opaque black.
// Accepts RGB, RRGGBB and AARRGGBB, with or without "#" or "0x"; anything
// that is not a letter, mark or digit is trimmed from both ends first.
QColor colorFromHex(QAnyStringView hex);

// How many texts colorFromHex has read in this process: what shows that a
// paint path keeps its colours rather than reading them again.
quint64 hexColorParseCount();

// "#RRGGBB" in upper case, alpha dropped; each channel is truncated, not
// rounded, so a colour picked with fractional components keeps its floor.
QString colorToHex(const QColor& color);

// The text with every character that is not a letter, mark or digit removed
// from both ends (characters inside stay).
QString trimmedHexText(QAnyStringView text);

} // namespace mk
