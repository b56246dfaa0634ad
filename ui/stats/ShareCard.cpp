/*
 * Lays a share card out from the size it is given and paints it in layers: the background with its
 * glow, the body from cardBody(), then the watermark line. paint() works on the painter it is
 * handed, so the preview button draws through it directly, while render() runs it over a fresh
 * transparent image in the format's size. Positions are worked out again on each call and nothing
 * is kept between calls.
 */
#include "ui/stats/ShareCard.h"

#include "stats/StatsCalculator.h"
#include "ui/stats/CardStack.h"
#include "ui/stats/ShareCardBodies.h"
#include "ui/stats/ShareCardLook.h"

#include <QLinearGradient>
#include <QPainter>

namespace mk {

const QString ShareCard::kWatermark = QStringLiteral("marrowick.app");

namespace {

// The gap the card's column keeps between its pieces.
constexpr qreal kColumnSpacing = 8;

} // namespace

void ShareCard::paint(QPainter& painter, const QSizeF& size, ShareCardTemplate kind, const ShareCardLook& look,
                      const StatsCalculator& stats)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const QRectF card(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(card.topLeft(), card.bottomRight());
    background.setColorAt(0, look.top);
    background.setColorAt(1, look.bottom);
    painter.fillRect(card, background);
    // The gradient ends at half the height and its last colour, transparent, carries on below, so
    // the fill over the whole card tints only the upper half.
    QLinearGradient glow(0, 0, 0, h / 2);
    QColor glowColor = look.accent;
    glowColor.setAlphaF(0.08f);
    glow.setColorAt(0, glowColor);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(card, glow);

    // The inset is a fraction of the width on every side, top and bottom too.
    const qreal inset = 0.06 * w;
    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    // Gives 12 on a card 300 wide and 43.2 on one 1080 wide.
    const QFont watermarkFont = cardFont(w / 300.0 * 12, QFont::Medium);
    const qreal watermarkHeight = lineHeight(watermarkFont);
    const qreal watermarkTop = content.bottom() - 0.01 * h - watermarkHeight;

    const CardStack body = cardBody(kind, size, look, stats);
    // Two flexible spaces share what the body leaves above the watermark.
    const qreal free = qMax<qreal>(0,
                                   content.height() - watermarkHeight - 0.01 * h - body.height() - 3 * kColumnSpacing);
    // Half of the free space goes above the body. When the body needs more than there is, `free`
    // is 0 and the body starts 8 below the content's top.
    body.paint(painter, content.center().x(), content.top() + kColumnSpacing + free / 2, content.width());

    painter.setFont(watermarkFont);
    QColor ink(Qt::white);
    ink.setAlphaF(0.35f);
    painter.setPen(ink);
    painter.drawText(QRectF(content.left(), watermarkTop, content.width(), watermarkHeight), Qt::AlignCenter,
                     kWatermark);
    painter.restore();
}

QImage ShareCard::render(ShareCardTemplate kind, ShareCardFormat format, const ShareCardLook& look,
                         const StatsCalculator& stats)
{
    QImage image(imageSize(format), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(image.size()), kind, look, stats);
    // Painting has to be finished before the image is handed out.
    painter.end();
    return image;
}

} // namespace mk
