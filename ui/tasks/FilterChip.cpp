/*
 * Paints the chip itself, while QToolButton still handles clicks, focus and the menu. The size
 * hint and the painting share the same paddings, icon width and font, so a change to one must
 * reach the other or the label gets cut off.
 */
#include "ui/tasks/FilterChip.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {

constexpr int kPadH = 10;
constexpr int kPadV = 6;
constexpr int kIconSize = 11;
constexpr int kSpacing = 4;

QFont chipFont(QFont f)
{
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

FilterChip::FilterChip(const QString& symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
{
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

int FilterChip::iconWidth() const
{
    // The gap belongs to the icon, so a chip without a symbol starts its text right at the
    // padding.
    return m_symbol.isEmpty() ? 0 : kIconSize + kSpacing;
}

void FilterChip::setLabel(const QString& text)
{
    if (text == m_label)
        return;
    m_label = text;
    // Painted: heard by the words it shows (the bar says what it sorts or
    // filters by in the description).
    setAccessibleName(text);
    // The width follows the label, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void FilterChip::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics fm(chipFont(font()));
    // A 40 pixel label beside a symbol gives 20 + 15 + 40 = 75 pixels.
    return QSize(kPadH * 2 + iconWidth() + fm.horizontalAdvance(m_label), kPadV * 2 + fm.height());
}

void FilterChip::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one pixel outline falls on whole pixels and stays inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, m_active ? c.accent : c.cardFill);
    if (!m_active) {
        p.setPen(QPen(c.cardOutline, 1));
        p.drawPath(capsule);
    }
    const QColor ink = m_active ? QColor(Qt::white) : c.secondaryText;
    if (!m_symbol.isEmpty())
        IconProvider::shared().paint(p, QRectF(kPadH, (height() - kIconSize) / 2.0, kIconSize, kIconSize), m_symbol,
                                     ink);
    p.setFont(chipFont(font()));
    p.setPen(ink);
    p.drawText(QRect(kPadH + iconWidth(), 0, width() - kPadH * 2 - iconWidth(), height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

} // namespace mk
