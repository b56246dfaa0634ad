#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

namespace mk {

// A vertical stack of centred pieces for the share cards: each piece knows
// its height and draws itself into the band the stack gives it, so one
// description serves any card size.
class CardStack {
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;

    explicit CardStack(qreal spacing) : m_spacing(spacing) {}

    // A band `height` tall; `lift` draws it that much higher without moving
    // the pieces below.
    CardStack& add(qreal height, Paint paint, qreal padTop = 0, qreal padBottom = 0, qreal lift = 0);
    // One line of text centred across the band.
    CardStack& addText(const QString& text, const QFont& font, const QColor& color, qreal lift = 0);

    qreal height() const;
    // Draws the pieces top down from `top`, centred on `centreX`, each as
    // wide as `width`.
    void paint(QPainter& painter, qreal centreX, qreal top, qreal width) const;

private:
    struct Piece {
        qreal height;
        Paint paint;
        qreal padTop;
        qreal padBottom;
        qreal lift;
    };
    qreal m_spacing;
    QList<Piece> m_pieces;
};

// The card's text font: the system font at `pixels`, never below one pixel.
QFont cardFont(qreal pixels, QFont::Weight weight, qreal tracking = 0);
qreal lineHeight(const QFont& font);
qreal textWidth(const QFont& font, const QString& text);

} // namespace mk
