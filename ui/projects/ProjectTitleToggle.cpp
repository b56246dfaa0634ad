/*
 * Draws two flat title buttons over a rounded background split into two tints, and reports clicks
 * on them. A click only emits a signal; the highlighted side changes when setLeftActive() is
 * called, which recolours the titles and schedules a repaint. Title colours are pushed to the
 * buttons by applyColors(), while paintEvent() reads the background tints afresh from the same
 * roles.
 */
#include "ui/projects/ProjectTitleToggle.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace mk {

namespace {

// The dividing line leans kSlant to each side of the gap's centre, so it spans 16 pixels across
// and stays clear of the titles in the 24 pixel gap.
constexpr int kGap = 24;
constexpr qreal kSlant = 8;

QPushButton* titleButton(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* b = identified(new QPushButton(text, parent), identifier);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(pixelFont(b->font(), 28, QFont::Bold));
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:0;}"));
    return b;
}

} // namespace

ProjectTitleToggle::ProjectTitleToggle(QWidget* parent)
    : QWidget(parent),
      m_projects(titleButton(QStringLiteral("Projects"), QStringLiteral("projects_button_projectsTab"), this)),
      m_templates(titleButton(QStringLiteral("Templates"), QStringLiteral("projects_button_templatesTab"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    // No layout spacing, so that kGap is the whole distance between the titles, as gapMidX()
    // assumes.
    row->setSpacing(0);
    row->addWidget(m_projects);
    row->addSpacing(kGap);
    row->addWidget(m_templates);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_projects, &QPushButton::clicked, this, &ProjectTitleToggle::projectsClicked);
    connect(m_templates, &QPushButton::clicked, this, &ProjectTitleToggle::templatesClicked);
    applyColors();
}

void ProjectTitleToggle::setLeftActive(bool leftActive)
{
    m_leftActive = leftActive;
    applyColors();
    // The tints are painted from m_leftActive, so recolouring the buttons is not enough.
    update();
}

qreal ProjectTitleToggle::gapMidX() const
{
    // QRect::right() is left + width - 1, hence the + 1. A button at x 14 that is 120 wide has
    // right() 133, so the gap starts at 134 and its centre is 146. The value means something only
    // after the layout has placed the button.
    return m_projects->geometry().right() + 1 + kGap / 2.0;
}

bool ProjectTitleToggle::event(QEvent* e)
{
    if (e->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(e);
}

void ProjectTitleToggle::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    // The unselected title is dimmer on the medium gradient than the muted role.
    QColor unselected = roles.secondaryText();
    if (roles.mode() == AppearanceMode::medium)
        unselected = ColorRoles::withOpacity(Qt::white, 0.45);
    ColorRoles::setTextColor(m_projects, m_leftActive ? roles.accentMark() : unselected);
    ColorRoles::setTextColor(m_templates, m_leftActive ? unselected : roles.accentMark());
}

void ProjectTitleToggle::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const qreal mid = gapMidX();
    const qreal c = mid > 0 ? mid : w * 0.5;
    QPainterPath clip;
    // The half pixel inset keeps the one pixel border, which is centred on this path, inside the
    // widget.
    clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The clip is for the two fills only. It is lifted before the border is drawn, as it would cut
    // off the border's outer half.
    p.save();
    p.setClipPath(clip);
    // Both shapes share the slanted edge, so they meet without a gap: with c at 146 it runs from
    // 154 at the top to 138 at the bottom.
    QPainterPath left;
    left.moveTo(0, 0);
    left.lineTo(c + kSlant, 0);
    left.lineTo(c - kSlant, h);
    left.lineTo(0, h);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(c + kSlant, 0);
    right.lineTo(w, 0);
    right.lineTo(w, h);
    right.lineTo(c - kSlant, h);
    right.closeSubpath();
    p.fillPath(left, roles.accent(m_leftActive ? 0.18 : 0.06));
    p.fillPath(right, roles.accent(m_leftActive ? 0.06 : 0.18));
    p.restore();
    QColor border = roles.cardBorder();
    // Scales the role's own opacity instead of replacing it, so a border that is already
    // translucent gets fainter still.
    border.setAlphaF(border.alphaF() * 0.5);
    p.setPen(QPen(border, 1));
    p.drawPath(clip);
}

} // namespace mk
