/*
 * Paints a rounded, outlined background, taking each colour from setColors() if given and
 * otherwise from the roles looked up at every paint.
 */
#include "ui/projects/ProjectCard.h"

#include "ui/components/ColorRoles.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

ProjectCard::ProjectCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void ProjectCard::setColors(std::optional<QColor> fill, std::optional<QColor> border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void ProjectCard::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-wide outline inside the widget: at width 100 it runs along
    // 0.5 and 99.5, covering 0 to 1 and 99 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, m_fill.value_or(roles.cardFill()));
    painter.setPen(QPen(m_border.value_or(roles.cardBorder()), 1));
    painter.drawPath(path);
}

} // namespace mk
