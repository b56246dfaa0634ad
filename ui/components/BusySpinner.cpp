/*
 * Paints an arc that a timer turns while the widget is shown; hiding stops the timer, so an unseen
 * spinner asks for no repaints.
 */
#include "ui/components/BusySpinner.h"

#include <QPainter>

namespace mk {

BusySpinner::BusySpinner(QColor color, int side, QWidget* parent) : QWidget(parent), m_color(std::move(color))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms: a full turn takes 12 ticks, about 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // drawArc counts in sixteenths of a degree, anticlockwise, so the negated angle turns the arc
    // clockwise; 270 degrees leaves a quarter open.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

} // namespace mk
