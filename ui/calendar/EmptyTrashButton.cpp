/*
 * Draws a full-width, red-tinted bar with a trash icon and label, and reports clicks through the
 * usual QAbstractButton signals without deleting anything itself. The size hint and the painting
 * share one label font and one set of spacing constants, so a change to either has to keep both in
 * step.
 */
#include "ui/calendar/EmptyTrashButton.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"

#include <QPainter>

namespace mk {

namespace {
// Outside the bar: 16 at the sides, 8 above, 4 below.
constexpr QMargins kOuter{16, 8, 16, 4};
constexpr int kPadY = 10;
constexpr int kSymbol = 13;
constexpr int kSpacing = 6;
} // namespace

EmptyTrashButton::EmptyTrashButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Empty Trash"));
    setAccessibleName(text());
    setObjectName(QStringLiteral("history_button_emptyTrash"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with Tab; a click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    InteractiveButtonStyle::apply(this);
}

QFont EmptyTrashButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

QSize EmptyTrashButton::sizeHint() const
{
    const QFontMetrics m(labelFont());
    // The height is the outer margins, the padding and the taller of text and icon: a 17 px text
    // line gives 12 + 20 + 17 = 49.
    return {kOuter.left() + kOuter.right() + kSymbol + kSpacing + m.horizontalAdvance(text()) + 24,
            kOuter.top() + kOuter.bottom() + 2 * kPadY + std::max(m.height(), kSymbol)};
}

void EmptyTrashButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = ColorRoles::systemRed();
    // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and inside
    // the widget.
    const QRectF bar = QRectF(rect().marginsRemoved(kOuter)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ColorRoles::withOpacity(red, 0.2), 1));
    painter.setBrush(ColorRoles::withOpacity(red, 0.1));
    painter.drawRoundedRect(bar, 10, 10);

    const QFontMetrics m(labelFont());
    const int textWidth = m.horizontalAdvance(text());
    // Icon, gap and text are centred as one group: with 80 px of text the group is 99 wide and
    // starts 49.5 left of the centre.
    const qreal left = bar.center().x() - (kSymbol + kSpacing + textWidth) / 2.0;
    IconProvider::shared().paint(painter, QRectF(left, bar.center().y() - kSymbol / 2.0, kSymbol, kSymbol),
                                 u"trash.slash", red);
    painter.setPen(red);
    painter.setFont(labelFont());
    painter.drawText(QRectF(left + kSymbol + kSpacing, bar.top(), textWidth + 2, bar.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        // The brush still holds the bar's tint here, and the focus ring would otherwise be filled
        // with it a second time.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(red, 1.5));
        painter.drawRoundedRect(bar.adjusted(1, 1, -1, -1), 9, 9);
    }
}

} // namespace mk
