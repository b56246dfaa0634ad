#pragma once

#include "stats/ShareCardFormat.h"
#include "stats/ShareCardTemplate.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

namespace mk {

struct ShareCardLook;
struct StatsCalculator;

// A whole statistics card: the theme's gradient with an accent glow from
// the top, the template's body in the middle and the product's domain at the
// bottom. It lays itself out from the size it is given, so a preview is a
// small copy of the shared image.
class ShareCard {
public:
    static const QString kWatermark;

    // Paints the card into (0, 0, size) of the painter.
    static void paint(QPainter& painter, const QSizeF& size, ShareCardTemplate kind, const ShareCardLook& look,
                      const StatsCalculator& stats);
    // The card at full size: 1080 x 1920 or 1080 x 1080 pixels.
    static QImage render(ShareCardTemplate kind, ShareCardFormat format, const ShareCardLook& look,
                         const StatsCalculator& stats);
};

} // namespace mk
