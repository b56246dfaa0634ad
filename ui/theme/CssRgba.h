#pragma once

#include <QColor>
#include <QString>

namespace mk {

// "rgba(r,g,b,a)" for style sheets, the opacity written in full.
inline QString cssRgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace mk
