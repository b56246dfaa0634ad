#include "ui/components/HorizontalStrip.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cstdlib>

namespace mk {

namespace {
// Pixels per line of a wheel notch.
constexpr int kLineStep = 20;
} // namespace

HorizontalStrip::HorizontalStrip(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(kLineStep);
}

void HorizontalStrip::fitContentHeight(int height)
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontalScrollBar());
    setFixedHeight(height + bar);
}

void HorizontalStrip::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A sideways gesture already scrolls the bar; only the vertical wheel is
    // turned, and only when there is somewhere to go.
    const bool vertical = pixels.isNull() ? std::abs(angle.y()) > std::abs(angle.x())
                                          : std::abs(pixels.y()) > std::abs(pixels.x());
    if (!vertical || bar->maximum() == bar->minimum()) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const int step = pixels.isNull() ? angle.y() * QApplication::wheelScrollLines() * bar->singleStep() / 120
                                     : pixels.y();
    const int before = bar->value();
    bar->setValue(before - step);
    // At either end the wheel goes on to whatever holds the strip.
    event->setAccepted(bar->value() != before);
}

} // namespace mk
