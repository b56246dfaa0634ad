#pragma once

// How well a drawn control stands out from what lies behind it, measured on
// the pixels its window paints.
#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mk::test {

inline double luminanceOf(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminanceOf(a);
    const double lb = luminanceOf(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of a check box's indicator makes against
// the colour just beside it (in the gap before its text), as its window
// paints them.
inline double indicatorContrast(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QWidget* window = box->window();
    const QImage painted = window->grab().toImage();
    const qreal ratio = painted.devicePixelRatio();
    indicator.translate(box->mapTo(window, QPoint(0, 0)));
    const QPoint beside(indicator.right() + 3, indicator.center().y());
    const QColor behind = painted.pixelColor(beside * ratio);
    double strongest = 1.0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            strongest = std::max(strongest, contrastRatio(painted.pixelColor(QPoint(x, y) * ratio), behind));
    return strongest;
}

// The strongest contrast any pixel of a task box makes against the colour at
// its centre (the card it lies on, for an open box), as its window paints
// them.
inline double ringContrast(QWidget* box)
{
    QWidget* window = box->window();
    const QImage painted = window->grab().toImage();
    const qreal ratio = painted.devicePixelRatio();
    const QPoint origin = box->mapTo(window, QPoint(0, 0));
    const QColor inside = painted.pixelColor((origin + box->rect().center()) * ratio);
    double strongest = 1.0;
    for (int y = 0; y < box->height(); ++y)
        for (int x = 0; x < box->width(); ++x)
            strongest = std::max(strongest, contrastRatio(painted.pixelColor((origin + QPoint(x, y)) * ratio), inside));
    return strongest;
}

} // namespace mk::test
