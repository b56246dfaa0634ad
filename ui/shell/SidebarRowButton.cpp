/*
 * Paints a sidebar row by hand around one selected flag that is set from outside. Colours are
 * looked up from the environment at each paint, so a theme or mode change needs no more than the
 * repaint that event() requests. sizeHint and paintEvent share the padding, icon and font
 * constants, so a layout change has to keep the two in step.
 */
#include "ui/shell/SidebarRowButton.h"

#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/shell/SidebarModel.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {
constexpr int kPadH = 12;
constexpr int kPadV = 9;
constexpr int kIconWidth = 20;
constexpr int kIconSide = 15;
constexpr int kTitleSize = 14;
constexpr int kSpacing = 10;
} // namespace

SidebarRowButton::SidebarRowButton(MacSidebarItem item, QWidget* parent) : QAbstractButton(parent), m_item(item)
{
    // Heard by its text, the section's title.
    setObjectName(sidebarIdentifier(item));
    setText(title(item));
    // Reached by Tab, never by a click: a click leaves the keyboard where
    // it was.
    setFocusPolicy(Qt::TabFocus);
    // The row stretches to the width it is given, while its height stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    InteractiveButtonStyle::apply(this);
}

// This flag is separate from the button's checked state: a click alone does not select the row,
// the owner has to call this.
void SidebarRowButton::setSelectedRow(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// A title 60 pixels wide gives 12 * 2 + 20 + 10 + 60 = 114 across. The text line counts as at
// least 20 pixels, so a row is never hinted lower than 9 * 2 + 20 = 38.
QSize SidebarRowButton::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(kTitleSize);
    return {kPadH * 2 + kIconWidth + kSpacing + QFontMetrics(f).horizontalAdvance(text()),
            kPadV * 2 + std::max(QFontMetrics(f).height(), 20)};
}

bool SidebarRowButton::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QAbstractButton::event(event);
}

void SidebarRowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceMode mode = environmentAppearanceMode(this);
    if (m_selected) {
        // Qualified with mk:: because QWidget's own palette() would otherwise hide the theme
        // lookup.
        QColor fill = colorFromHex(mk::palette(environmentTheme(this)).accent);
        fill.setAlphaF(0.92);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, fill);
    }
    const QColor color = SidebarModel::rowLabelColor(mode, m_selected);
    const QRect content = rect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // The symbol at its own size, centred in a column as wide on every row.
    const QRectF iconRect(content.left() + (kIconWidth - kIconSide) / 2.0,
                          content.top() + (content.height() - kIconSide) / 2.0, kIconSide, kIconSide);
    IconProvider::shared().paint(p, iconRect, systemImage(m_item), color);

    QFont f = font();
    f.setPixelSize(kTitleSize);
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(color);
    // The title starts 12 + 20 + 10 = 42 pixels from the left edge, whatever the symbol, so titles
    // line up across rows.
    const QRect textRect = content.adjusted(kIconWidth + kSpacing, 0, 0, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace mk
