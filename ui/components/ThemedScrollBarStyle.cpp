#include "ui/components/ThemedScrollBarStyle.h"

#include "ui/components/ColorRoles.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>

namespace mk {

namespace {

// A style sheet on an ancestor reaches the bars of scroll areas below it
// (a "QScrollArea > QWidget > QWidget" rule matches a bar too); a sheet
// background makes the style sheet engine draw the bar itself, with the
// old boxed arrows. The bar's own sheet wins over inherited ones, and
// without a background the engine hands the drawing back to this style.
constexpr char kOwnSheet[] = "QScrollBar { background: none; }";

bool horizontalBar(const QStyleOptionSlider& bar)
{
    return bar.orientation == Qt::Horizontal;
}

} // namespace

ThemedScrollBarStyle::ThemedScrollBarStyle() = default;

int ThemedScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return kExtent;
    case PM_ScrollBarSliderMin: return kMinimumHandleLength;
    case PM_ScrollView_ScrollBarSpacing:
    case PM_ScrollView_ScrollBarOverlap: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ThemedScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                           const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);

    const QRect whole = bar->rect;
    const bool horizontal = horizontalBar(*bar);
    const int length = horizontal ? whole.width() : whole.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(bar->pageStep, 0);
        handle = int(page * length / (range + page));
        handle = std::clamp(handle, std::min(kMinimumHandleLength, length), length);
    }
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                              bar->upsideDown);

    // Positions along the bar's axis; no arrows take any room.
    auto span = [&](int from, int size) {
        return horizontal ? QRect(whole.x() + from, whole.y(), size, whole.height())
                          : QRect(whole.x(), whole.y() + from, whole.width(), size);
    };
    QRect r;
    switch (sub) {
    case SC_ScrollBarSlider: r = span(start, handle); break;
    case SC_ScrollBarSubPage: r = span(0, start); break;
    case SC_ScrollBarAddPage: r = span(start + handle, length - start - handle); break;
    case SC_ScrollBarGroove: r = whole; break;
    default: return {};
    }
    return visualRect(bar->direction, whole, r);
}

void ThemedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->minimum >= bar->maximum)
        return;
    const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    const bool hovered = bar->state & State_MouseOver;
    const int thickness = hovered || pressed ? kWideHandle : kHandle;
    const QRect slot = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    QRectF handle;
    if (horizontalBar(*bar))
        handle = QRectF(slot.x() + 2, slot.bottom() + 1 - 2 - thickness, slot.width() - 4, thickness);
    else
        handle = QRectF(slot.right() + 1 - 2 - thickness, slot.y() + 2, thickness, slot.height() - 4);
    if (handle.width() <= 0 || handle.height() <= 0)
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handleColor(widget, hovered, pressed));
    const qreal radius = thickness / 2.0;
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

void ThemedScrollBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const
{
    // Where two bars meet, the background shows through like the tracks.
    if (element == PE_PanelScrollAreaCorner)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if (!box && element != PE_IndicatorRadioButton)
        return;
    // The platform outlines a box in a shade of the window's colour, which
    // on the dark modes' blues is near the colour behind it. A keyboard
    // focus outline is the platform's and stays.
    if (!widget || !hasEnvironmentAppearanceMode(widget) ||
        ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(indicatorOutlineColor(widget), 1.0));
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (box)
        painter->drawRoundedRect(r, 2, 2);
    else
        painter->drawEllipse(r);
    painter->restore();
}

QColor ThemedScrollBarStyle::indicatorOutlineColor(const QWidget* control)
{
    return ColorRoles::withOpacity(ColorRoles::of(control).primaryText(), kIndicatorOutlineOpacity);
}

void ThemedScrollBarStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    auto* bar = qobject_cast<QScrollBar*>(widget);
    if (!bar)
        return;
    bar->setAttribute(Qt::WA_Hover);
    // Reached through the style sheet engine: an ancestor's sheet applies.
    if (bar->style() != this && bar->styleSheet().isEmpty())
        bar->setStyleSheet(QString::fromLatin1(kOwnSheet));
}

QColor ThemedScrollBarStyle::handleColor(const QWidget* bar, bool hovered, bool pressed)
{
    const qreal opacity = pressed ? 0.6 : hovered ? 0.45 : 0.3;
    return ColorRoles::withOpacity(ColorRoles::of(bar).primaryText(), opacity);
}

} // namespace mk
