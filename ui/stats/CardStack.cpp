/*
 * Stacks the pieces of a card vertically. add() and addText() queue paint callbacks with their
 * heights and return the stack for chaining; height() measures the result and paint() runs the
 * callbacks from top to bottom, in bands centred on one x.
 */
#include "ui/stats/CardStack.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace mk {

CardStack& CardStack::add(qreal height, Paint paint, qreal padTop, qreal padBottom, qreal lift)
{
    m_pieces.append({height, std::move(paint), padTop, padBottom, lift});
    return *this;
}

CardStack& CardStack::addText(const QString& text, const QFont& font, const QColor& color, qreal lift)
{
    // The callback runs later, in paint(), so it captures text, font and colour by value.
    return add(
        lineHeight(font),
        [text, font, color](QPainter& p, const QRectF& band) {
            p.setFont(font);
            p.setPen(color);
            // Wide enough that tracking never wraps or clips the line.
            const QRectF wide = band.adjusted(-band.width(), 0, band.width(), 0);
            p.drawText(wide, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
        },
        0, 0, lift);
}

qreal CardStack::height() const
{
    qreal total = 0;
    for (const Piece& piece : m_pieces)
        total += piece.padTop + piece.height + piece.padBottom;
    // Spacing goes between pieces only: heights 20 and 30 with a spacing of 8 and no padding give
    // 58.
    if (m_pieces.size() > 1)
        total += m_spacing * qreal(m_pieces.size() - 1);
    return total;
}

void CardStack::paint(QPainter& painter, qreal centreX, qreal top, qreal width) const
{
    qreal y = top;
    for (const Piece& piece : m_pieces) {
        y += piece.padTop;
        painter.save();
        // The lift shifts the drawing up without changing y, so later pieces and height() are
        // unaffected.
        piece.paint(painter, QRectF(centreX - width / 2, y - piece.lift, width, piece.height));
        painter.restore();
        y += piece.height + piece.padBottom + m_spacing;
    }
}

QFont cardFont(qreal pixels, QFont::Weight weight, qreal tracking)
{
    QFont f;
    // Pixel sizes are whole and must be positive: 0.3 rounds to 0 and is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setWeight(weight);
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

qreal textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace mk
