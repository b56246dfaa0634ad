/*
 * Paints a capsule-shaped toggle whose selection is set from outside through setSelectedChip; a
 * click does not change it here. Colours are looked up at paint time from the widget's theme and
 * appearance, so a change of either needs no more than a repaint. The size hint and the painting
 * measure with the same label font.
 */
#include "ui/calendar/HistoryFilterChip.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {
constexpr int kPadX = 12;
constexpr int kPadY = 6;
} // namespace

HistoryFilterChip::HistoryFilterChip(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab; a click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    InteractiveButtonStyle::apply(this);
}

void HistoryFilterChip::setSelectedChip(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Static and dependent on its arguments alone, so the colours for a given theme and mode can be
// worked out without a widget.
HistoryFilterChip::Look HistoryFilterChip::look(AppTheme theme, AppearanceMode mode, bool selected)
{
    const ColorRoles roles(theme, mode);
    if (selected)
        return {QColor(Qt::white), roles.accent(), QColor(Qt::transparent)};
    return {roles.quietText(), roles.cardFill(), roles.cardBorder()};
}

QFont HistoryFilterChip::labelFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

QSize HistoryFilterChip::sizeHint() const
{
    const QFontMetrics m(labelFont());
    // With a text height of 16 the chip is 28 high, and its width follows the label, so a long
    // project name makes a wide chip.
    return {m.horizontalAdvance(text()) + 2 * kPadX, m.height() + 2 * kPadY};
}

void HistoryFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look colors = look(environmentTheme(this), environmentAppearanceMode(this), m_selected);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height rounds the ends fully: a 28 px chip has a 27 px frame and a radius of 13.5.
    const qreal radius = frame.height() / 2;
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(frame, radius, radius);
    painter.setPen(colors.text);
    painter.setFont(labelFont());
    // Drawn as text, never read as markup or a format.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ColorRoles::of(this).accentMark(), 1.5));
        // The ring sits 1 px inside the frame, and its radius shrinks by the same amount to keep
        // the two curves parallel.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

bool HistoryFilterChip::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    // The event is passed on even after the repaint request, because the base class handles
    // clicks, keys and focus here.
    return QAbstractButton::event(event);
}

} // namespace mk
