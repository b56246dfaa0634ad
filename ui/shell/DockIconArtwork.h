#pragma once

#include "ui/theme/AppTheme.h"

#include <QImage>
#include <QPointF>

class QPainter;

namespace mk {

// Sizes of the app icon's parts for a square canvas of side c, in the same
// units as c.
struct DockIconGeometry {
    qreal tile; // c × 824/1024
    qreal cornerRadius; // tile × 185/824, circular corners
    qreal borderWidth; // max(c × 0.004, 1)
    qreal glyph; // tile × 0.8972
    QPointF glyphOffset; // nudged slightly left and down from the centre
};

DockIconGeometry dockIconGeometry(qreal canvas);

// The app icon: a rounded tile (the theme's icon background, or white with a
// light-grey border in the light variant) with the check glyph on it (white,
// or the icon background in the light variant). Outside the tile stays
// transparent.
void paintDockIconArtwork(QPainter& painter, AppTheme theme, bool light, qreal canvas);
// The artwork at canvas × scale pixels, not opaque.
QImage renderDockIconArtwork(AppTheme theme, bool light, qreal canvas = 512, qreal scale = 2);

} // namespace mk
