#pragma once

#include <QProxyStyle>

namespace mk {

// The application's style: the platform style with thin scroll bars that
// follow each widget's appearance mode. A bar draws no track and no arrows,
// only a rounded handle that widens under the pointer, so it reads on every
// background (sheets, lists, gradients) in light and dark.
//
// Under a tree that wrote an appearance mode, a check box's and a radio
// button's indicator is outlined in the mode's text colour at
// kIndicatorOutlineOpacity. Invariant: an unticked control stands at least
// 3:1 against the sheet, card or screen colour behind it in every mode and
// theme.
class ThemedScrollBarStyle : public QProxyStyle {
public:
    // Room a bar takes across its axis, and the handle's thickness at rest
    // and under the pointer or while dragged.
    static constexpr int kExtent = 10;
    static constexpr int kHandle = 6;
    static constexpr int kWideHandle = 8;
    static constexpr int kMinimumHandleLength = 32;
    static constexpr qreal kIndicatorOutlineOpacity = 0.6;

    // Wraps the platform's default style.
    ThemedScrollBarStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    // The handle's colour for a bar, by its environment's appearance mode.
    static QColor handleColor(const QWidget* bar, bool hovered, bool pressed);
    // The outline of a check box's or radio button's indicator.
    static QColor indicatorOutlineColor(const QWidget* control);
};

} // namespace mk
