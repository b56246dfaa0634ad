/*
 * Paints a single icon centred in a button slightly larger than the icon, with a dotted ring for
 * keyboard focus. Symbol and colour can change later, and a repaint is asked for only when the
 * value differs; the size is fixed by the side given at construction.
 */
#include "ui/calendar/SymbolButton.h"

#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PlainLabel.h"

#include <QFocusEvent>
#include <QPainter>

namespace mk {

SymbolButton::SymbolButton(const QString& symbol, int side, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_side(side), m_color(Qt::white)
{
    setAccessibleName(accessibleName);
    setToolTip(plainToolTip(accessibleName));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    InteractiveButtonStyle::apply(this);
}

void SymbolButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // A little room around the glyph makes an easier target.
    return {m_side + 8, m_side + 8};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred on the actual size: a side of 16 in a 24-pixel button starts at 4.
    const QRectF glyph((width() - m_side) / 2.0, (height() - m_side) / 2.0, m_side, m_side);
    IconProvider::shared().paint(painter, glyph, m_symbol, m_color);
    // Both tests are needed: m_keyboardFocus is written only when focus arrives, so it stays true
    // after focus has left.
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(m_color, 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void SymbolButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

} // namespace mk
