/*
 * Shows a template as a small live card that can be clicked, with its title below. Painting asks
 * the two callbacks for the look and the figures, draws the shadow, lets ShareCard::paint() fill
 * the clipped card, then adds outline and title. cardRect() is the shared geometry: sizeHint() and
 * paintEvent() both start from it, so the room asked for and the drawing stay in step.
 */
#include "ui/stats/ShareCardPreviewButton.h"

#include "stats/StatsCalculator.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/Identifier.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PixelFont.h"
#include "ui/stats/ShareCard.h"
#include "ui/stats/ShareCardLook.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mk {

namespace {

constexpr int kTitleGap = 8;
constexpr qreal kCorner = 16;

QFont titleFont(bool selected)
{
    return pixelFont(12, selected ? QFont::Bold : QFont::Medium);
}

// A soft shadow: rings of the colour fading out over `radius`.
void paintShadow(QPainter& p, const QRectF& card, const QColor& color, qreal radius, qreal dy)
{
    p.save();
    p.setPen(Qt::NoPen);
    const int steps = qMax(1, qCeil(radius));
    const qreal alpha = color.alphaF();
    // Filled shapes from the largest and faintest inwards, so the colour builds up towards the
    // card. A radius of 6 gives six of them, from 3 beyond the card's edge to 2 inside it.
    for (int i = steps; i >= 1; --i) {
        QColor ring = color;
        // Together the rings add up to about the colour's own opacity.
        ring.setAlphaF(float(alpha * 2.0 / steps * (1.0 - qreal(i - 1) / steps)));
        p.setBrush(ring);
        const qreal grow = qreal(i) - steps / 2.0;
        p.drawRoundedRect(card.translated(0, dy).adjusted(-grow, -grow, grow, grow), kCorner + grow, kCorner + grow);
    }
    p.restore();
}

} // namespace

ShareCardPreviewButton::ShareCardPreviewButton(ShareCardTemplate kind, std::function<StatsCalculator()> stats,
                                               std::function<ShareCardLook()> look, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_stats(std::move(stats)), m_look(std::move(look))
{
    // Heard by its text, the card's title.
    setObjectName(QStringLiteral("statsShare_button_template") + withoutSpaces(title(kind)));
    setText(title(kind));
    // A click does not select by itself: m_selected changes only through setSelected().
    setCheckable(false);
    InteractiveButtonStyle::apply(this);
}

void ShareCardPreviewButton::setFormat(ShareCardFormat format)
{
    if (m_format == format)
        return;
    m_format = format;
    // The card's width follows the format, so the layout has to ask for the size again; a
    // selection change only repaints.
    updateGeometry();
    update();
}

void ShareCardPreviewButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QRect ShareCardPreviewButton::cardRect() const
{
    const int width = qRound(kCardHeight * previewAspect(m_format));
    return QRect(kShadowMargin, 4, width, kCardHeight);
}

QSize ShareCardPreviewButton::sizeHint() const
{
    const QRect card = cardRect();
    // Measured in bold for both states, so selecting a card does not change the button's size.
    const int titleHeight = QFontMetrics(titleFont(true)).height();
    // QRect::bottom() is the last row inside, hence the + 1: the card spans 4 to 323 and the title
    // starts at 332.
    return QSize(card.width() + 2 * kShadowMargin, card.bottom() + 1 + kTitleGap + titleHeight + 8);
}

void ShareCardPreviewButton::paintEvent(QPaintEvent*)
{
    // Read once per paint, so shadow, card, outline and title share one look.
    const ShareCardLook look = m_look();
    const AppearanceColors colors = AppearanceColors::of(this);
    const QRectF card = cardRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_selected) {
        QColor glow = look.accent;
        glow.setAlphaF(0.30f);
        paintShadow(p, card, glow, 12, 4);
    } else {
        paintShadow(p, card, QColor(0, 0, 0, qRound(0.20 * 255)), 6, 4);
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kCorner, kCorner);
    p.save();
    // ShareCard::paint() fills a plain rectangle at the origin; the clip rounds its corners. It is
    // lifted before the outline, which would otherwise lose its outer half.
    p.setClipPath(shape);
    p.translate(card.topLeft());
    ShareCard::paint(p, card.size(), m_kind, look, m_stats());
    p.restore();
    if (m_selected) {
        p.setPen(QPen(look.accent, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

    p.setFont(titleFont(m_selected));
    p.setPen(m_selected ? look.accent : colors.secondaryText);
    const QRectF titleBox(0, card.bottom() + kTitleGap, width(), QFontMetrics(titleFont(true)).height());
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace mk
