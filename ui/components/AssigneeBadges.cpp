/*
 * Turns a task's assignee map into a short badge list, then sizes and paints the widget from that
 * list alone. setAssigneeNames() rebuilds the list and, when it differs, refreshes tooltip,
 * accessible name, visibility, geometry and picture together.
 */
#include "ui/components/AssigneeBadges.h"

#include "ui/components/PlainLabel.h"
#include "ui/components/SystemColors.h"

#include <QPainter>

namespace mk {

QList<AssigneeBadges::Badge> AssigneeBadges::badges(const std::optional<QMap<QString, QString>>& assigneeNames)
{
    QList<Badge> result;
    if (!assigneeNames || assigneeNames->isEmpty())
        return result;
    // QMap iterates in key order, so which three people show depends on the map's keys, not on
    // their names.
    for (auto it = assigneeNames->cbegin(); it != assigneeNames->cend() && result.size() < 3; ++it) {
        const QString& name = it.value();
        // A character outside the basic plane takes two QChars, and cutting between them would
        // break it. An empty name gives a blank badge and must not reach at(0).
        result.append(
            Badge{name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper(), false, name});
    }
    // Five assignees give three initials and "+2".
    if (assigneeNames->size() > 3)
        result.append(Badge{QStringLiteral("+%1").arg(assigneeNames->size() - 3), true, QString()});
    return result;
}

AssigneeBadges::AssigneeBadges(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AssigneeBadges::setAssigneeNames(const std::optional<QMap<QString, QString>>& assigneeNames)
{
    QList<Badge> next = badges(assigneeNames);
    // Names past the third are not compared, but they are not shown either: only their number
    // counts.
    if (next == m_badges)
        return;
    m_badges = std::move(next);
    QStringList names;
    for (const Badge& badge : m_badges)
        names.append(badge.overflow ? badge.text : badge.name);
    setToolTip(plainToolTip(names.join(QStringLiteral(", "))));
    setAccessibleName(names.join(QStringLiteral(", ")));
    setVisible(!m_badges.isEmpty());
    updateGeometry();
    update();
}

QSize AssigneeBadges::sizeHint() const
{
    if (m_badges.isEmpty())
        return {0, 0};
    const int n = int(m_badges.size());
    // Four badges take 4 * 20 - 3 * 6 = 62 pixels; paintEvent() must keep the same step of 14.
    return {n * kBadgeSide - (n - 1) * kOverlap, kBadgeSide};
}

void AssigneeBadges::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = systemColors::gray();
    const int top = (height() - kBadgeSide) / 2;
    int x = 0;
    for (const Badge& badge : m_badges) {
        const QRectF circle(x, top, kBadgeSide, kBadgeSide);
        const QColor ink = badge.overflow ? secondary : accent;
        QColor fill = ink;
        fill.setAlphaF(0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        QFont font = this->font();
        font.setPixelSize(badge.overflow ? 8 : 9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, badge.text);
        x += kBadgeSide - kOverlap;
    }
}

} // namespace mk
