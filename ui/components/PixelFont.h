#pragma once

#include <QFont>

namespace mk {

// `base` at a size in device-independent pixels and a weight.
inline QFont pixelFont(QFont base, int px, QFont::Weight weight = QFont::Normal)
{
    base.setPixelSize(px);
    base.setWeight(weight);
    return base;
}

// The application font at a size in device-independent pixels and a weight.
inline QFont pixelFont(int px, QFont::Weight weight = QFont::Normal)
{
    return pixelFont(QFont(), px, weight);
}

} // namespace mk
