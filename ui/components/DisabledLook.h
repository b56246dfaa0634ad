#pragma once

#include <QColor>

namespace mk {

// How a control the user may not use is drawn: at this strength over what
// is behind it, so that it reads unavailable next to the same control
// enabled. One value for every painted control, so rows, cards and sheets
// fade alike.
inline constexpr qreal kDisabledOpacity = 0.35;

// `color` as a disabled control draws it.
inline QColor disabledColor(QColor color)
{
    color.setAlphaF(color.alphaF() * kDisabledOpacity);
    return color;
}

} // namespace mk
