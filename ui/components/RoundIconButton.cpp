/*
 * Draws a symbol button by hand and keeps the result in a paint cache. setLook stores the look and
 * asks for a repaint; paintEvent then turns that look and the button's state into a cache key, and
 * runs the drawing code through paintThroughCache. Tooltip changes take a separate path through
 * event, which keeps the accessible name in step.
 */
#include "ui/components/RoundIconButton.h"

#include "ui/components/DisabledLook.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PaintCache.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace mk {

RoundIconButton::RoundIconButton(int side, QWidget* parent) : QToolButton(parent), m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAutoRaise(true);
}

void RoundIconButton::setLook(const QString& symbol, const QColor& symbolColor, int symbolPixelSize, const QColor& fill,
                              int cornerRadius, qreal rotationDegrees)
{
    // Setting the same look again costs no repaint.
    if (symbol == m_symbol && symbolColor == m_symbolColor && symbolPixelSize == m_symbolSize && fill == m_fill &&
        cornerRadius == m_cornerRadius && rotationDegrees == m_rotation)
        return;
    m_symbol = symbol;
    m_symbolColor = symbolColor;
    m_symbolSize = symbolPixelSize;
    m_fill = fill;
    m_cornerRadius = cornerRadius;
    m_rotation = rotationDegrees;
    update();
}

bool RoundIconButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange) {
        // A name set by the owner stays; one taken from a tooltip follows it.
        if (accessibleName().isEmpty() || accessibleName() == m_spokenToolTip) {
            m_spokenToolTip = toolTip();
            setAccessibleName(m_spokenToolTip);
        }
    }
    return QToolButton::event(event);
}

void RoundIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool down = isDown();
    const bool focused = hasFocus();
    const bool enabled = isEnabled();
    // The key has to name each stored value and state the drawing below reads. A new one left out
    // of it could bring up a picture cached for a different look.
    const QString key = QStringLiteral("round-button:%1:%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(m_symbol)
                            .arg(m_symbolColor.rgba64(), 0, 16)
                            .arg(m_symbolSize)
                            .arg(m_fill.rgba64(), 0, 16)
                            .arg(m_cornerRadius)
                            .arg(m_rotation)
                            .arg(int(down))
                            .arg(int(focused))
                            .arg(int(enabled));
    paintThroughCache(p, QPoint(0, 0), size(), key, [this, down, focused, enabled](QPainter& into) {
        into.setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            into.setOpacity(kDisabledOpacity);
        const QRectF box(rect());
        QColor fill = m_fill;
        // Pressing strengthens a see-through fill: alpha 0.1 becomes 0.25, 0.6 is capped at 1, and
        // a fully transparent fill gets 0.05, so even a bare symbol shows the press.
        if (down && fill.alpha() < 255)
            fill.setAlphaF(std::min(1.0, fill.alphaF() * 2 + 0.05));
        if (fill.alpha() > 0) {
            QPainterPath shape;
            if (m_cornerRadius < 0)
                shape.addEllipse(box);
            else
                shape.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
            into.fillPath(shape, fill);
        }
        if (focused) {
            QColor ring = m_symbolColor;
            ring.setAlphaF(0.5);
            into.setPen(QPen(ring, 1));
            // Half a pixel inwards, the 1 px pen stays within the widget instead of being cut at
            // its edge.
            into.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const qreal s = m_symbolSize;
        // With the origin at the centre the symbol turns about its own middle; the fill and ring,
        // drawn before, stay unturned.
        into.translate(box.center());
        into.rotate(m_rotation);
        IconProvider::shared().paint(into, QRectF(-s / 2, -s / 2, s, s), m_symbol, m_symbolColor);
    });
}

} // namespace mk
