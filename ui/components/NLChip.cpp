#include "ui/components/NLChip.h"

#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/theme/InputBarColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {
constexpr int kSpacing = 3;
constexpr int kPadX = 10;
constexpr int kPadY = 5;
constexpr int kCrossSide = 8;
constexpr int kMaxWidth = 260;
} // namespace

NLChip::NLChip(NLChipInfo chip, std::function<void()> onDismiss, QWidget* parent)
    : QAbstractButton(parent), m_chip(std::move(chip)), m_onDismiss(std::move(onDismiss))
{
    // Heard by its text, the chip's label.
    setObjectName(kIdentifier);
    setText(m_chip.label);
    // The chip row scrolls sideways, so chips keep their width there; only a
    // label beyond kMaxWidth is cut.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_onDismiss) {
        connect(this, &QAbstractButton::clicked, this, [this] { m_onDismiss(); });
        InteractiveButtonStyle::apply(this);
        // Reached with Tab, but a click leaves the keyboard where the user
        // was typing.
        setFocusPolicy(Qt::TabFocus);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
}

QFont NLChip::emojiFont() const
{
    QFont f = font();
    f.setPixelSize(10);
    return f;
}

QFont NLChip::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

QColor NLChip::tint() const
{
    return inputBarColors::accentGlyph(environmentTheme(this), environmentAppearanceMode(this));
}

QColor NLChip::crossColor() const
{
    return inputBarColors::withOpacity(tint(), 0.6);
}

QColor NLChip::fillColor() const
{
    return inputBarColors::accent(environmentTheme(this), 0.15);
}

int NLChip::fixedWidth() const
{
    int w = 2 * kPadX + QFontMetrics(emojiFont()).horizontalAdvance(m_chip.emoji) + kSpacing;
    if (m_onDismiss)
        w += kSpacing + kCrossSide;
    return w;
}

QSize NLChip::sizeHint() const
{
    const QFontMetrics label(labelFont());
    const int h = qMax(label.height(), QFontMetrics(emojiFont()).height()) + 2 * kPadY;
    return {qMin(kMaxWidth, fixedWidth() + label.horizontalAdvance(m_chip.label)), h};
}

QSize NLChip::minimumSizeHint() const
{
    const QSize natural = sizeHint();
    return {qMin(natural.width(), fixedWidth() + 24), natural.height()};
}

QString NLChip::shownLabel() const
{
    // One line; a label wider than the chip is cut with an ellipsis.
    const QFontMetrics metrics(labelFont());
    const int room = qMax(0, width() - fixedWidth());
    if (metrics.horizontalAdvance(m_chip.label) <= room)
        return m_chip.label;
    return metrics.elidedText(m_chip.label, Qt::ElideRight, room);
}

void NLChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, fillColor());

    qreal x = kPadX;
    const QFontMetrics emoji(emojiFont());
    p.setFont(emojiFont());
    p.setPen(tint());
    p.drawText(QRectF(x, 0, emoji.horizontalAdvance(m_chip.emoji), r.height()), Qt::AlignVCenter, m_chip.emoji);
    x += emoji.horizontalAdvance(m_chip.emoji) + kSpacing;

    const QString label = shownLabel();
    const QFontMetrics labelMetrics(labelFont());
    p.setFont(labelFont());
    p.drawText(QRectF(x, 0, labelMetrics.horizontalAdvance(label), r.height()), Qt::AlignVCenter, label);
    x += labelMetrics.horizontalAdvance(label) + kSpacing;

    if (m_onDismiss)
        IconProvider::shared().paint(p, QRectF(x, (r.height() - kCrossSide) / 2, kCrossSide, kCrossSide), u"xmark",
                                     crossColor());
}

bool NLChip::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QAbstractButton::event(event);
}

} // namespace mk
