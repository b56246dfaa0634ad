/*
 * Paints a template entry by hand instead of using child widgets. setLook stores the data, sets
 * the accessible texts and asks for a repaint; paintEvent then lays the row out from both ends.
 * The trailing chevron and capsule are placed first and move a right edge inwards, and the texts
 * start after the icon, with the name cut to the space left between. The size hints and paintEvent
 * measure the same fonts, so they have to change together.
 */
#include "ui/projects/TemplateRowButton.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace mk {

TemplateRowButton::TemplateRowButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TemplateRowButton::setLook(const TemplateRowLook& look)
{
    m_look = look;
    // Painted: heard by the template's name, then its subtitle and badge.
    setAccessibleName(look.name);
    QStringList details;
    if (!look.subtitle.isEmpty())
        details << look.subtitle;
    if (look.badge && !look.badge->isEmpty())
        details << *look.badge;
    setAccessibleDescription(details.join(QStringLiteral(", ")));
    // A repaint is enough, since the size hints depend on the fonts and not on the look.
    update();
}

QSize TemplateRowButton::sizeHint() const
{
    // Name line, 2 px gap and subtitle line: the same sum that paintEvent centres vertically.
    const int h = QFontMetrics(pixelFont(16, QFont::Medium)).height() + 2 + QFontMetrics(pixelFont(13)).height();
    return {320, h};
}

QSize TemplateRowButton::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void TemplateRowButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    const IconProvider& icons = IconProvider::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    icons.paint(p, QRectF(0, (h - 22) / 2.0, 32, 22), m_look.icon, roles.accentMark());

    int right = width();
    if (m_look.showsChevron) {
        icons.paint(p, QRectF(right - 14, (h - 14) / 2.0, 14, 14), u"chevron.right", roles.secondaryText());
        // The icon's 14 px plus a 14 px gap: a 320 px row leaves 292 for what follows.
        right -= 14 + 14;
    }
    if (m_look.showsAddBadge) {
        const QFont addFont = pixelFont(13, QFont::DemiBold);
        const QString add = QStringLiteral("Add");
        // Adds 12 px of padding at each side; the height below adds 6 px above and below. With a
        // 26 px text and right at 292, the capsule spans 242 to 292 and right becomes 228.
        const int w = QFontMetrics(addFont).horizontalAdvance(add) + 24;
        const int ch = QFontMetrics(addFont).height() + 12;
        const QRectF capsule(right - w, (h - ch) / 2.0, w, ch);
        QPainterPath path;
        path.addRoundedRect(capsule, ch / 2.0, ch / 2.0);
        p.fillPath(path, roles.accent(0.12));
        p.setFont(addFont);
        p.setPen(roles.accentMark());
        p.drawText(capsule, Qt::AlignCenter, add);
        right -= w + 14;
    }

    const int left = 32 + 14;
    const QFont nameFont = pixelFont(16, QFont::Medium);
    const QFont subFont = pixelFont(13);
    const int nameH = QFontMetrics(nameFont).height();
    const int top = (h - (nameH + 2 + QFontMetrics(subFont).height())) / 2;
    p.setFont(nameFont);
    p.setPen(roles.primaryText());
    // Without trailing items a 320 px row gives the name 320 - 46 = 274 px; the floor of 20 keeps
    // the width positive in very narrow rows.
    const int textWidth = std::max(20, right - left);
    p.drawText(QRect(left, top, textWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_look.name, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(roles.secondaryText());
    const QRect sub(left, top + nameH + 2, textWidth, QFontMetrics(subFont).height());
    p.drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, m_look.subtitle);
    if (m_look.badge) {
        const QColor badge = ColorRoles::withOpacity(roles.accentMark(), 0.7);
        // The badge follows the subtitle's measured width: a 100 px subtitle puts the icon at 46 +
        // 100 + 6 = 152 and its text at 167.
        const int x = left + QFontMetrics(subFont).horizontalAdvance(m_look.subtitle) + 6;
        icons.paint(p, QRectF(x, sub.center().y() - 6, 12, 12), u"person.2", badge);
        p.setFont(pixelFont(12));
        p.setPen(badge);
        p.drawText(QRect(x + 15, sub.top(), 200, sub.height()), Qt::AlignLeft | Qt::AlignVCenter, *m_look.badge);
    }
}

} // namespace mk
