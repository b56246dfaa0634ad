#pragma once

#include <QColor>

namespace mk {

// `c` at the opacity `alpha`, whatever its own.
inline QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// `c` with its own opacity multiplied by `factor`, so a colour that is
// already translucent fades further rather than being made opaquer.
inline QColor scaledAlpha(QColor c, qreal factor)
{
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

} // namespace mk
