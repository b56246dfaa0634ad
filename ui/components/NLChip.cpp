/*
 * Measures and paints a capsule with an emoji, a label and, when there is a dismiss action, a
 * cross. Layout and painting draw on the same lazily filled metrics, which have to be dropped
 * whenever the label, emoji or font changes. A paint cuts the label to the current width, builds a
 * cache key from what the picture depends on and hands paintChip to paintThroughCache. Colours are
 * looked up at paint time, so an environment change needs just a repaint.
 */
#include "ui/components/NLChip.h"

#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PaintCache.h"
#include "ui/theme/InputBarColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QFontMetrics>
#include <QHash>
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
        // Calls through the member, so an action replaced by setChip is used without connecting
        // again.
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

void NLChip::setChip(NLChipInfo chip, std::function<void()> onDismiss)
{
    // The click connection, hover feedback and focus policy are set up in the constructor alone,
    // so a chip cannot switch between dismissable and inert. A debug build asserts; otherwise the
    // call changes nothing.
    Q_ASSERT(bool(onDismiss) == isDismissable());
    if (bool(onDismiss) != isDismissable())
        return;
    m_chip = std::move(chip);
    m_onDismiss = std::move(onDismiss);
    // Cleared before updateGeometry, since the next layout pass would otherwise read the old
    // label's width.
    m_metrics.reset();
    setText(m_chip.label);
    updateGeometry();
    update();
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

const NLChip::Metrics& NLChip::metrics() const
{
    if (!m_metrics) {
        // Many chips show the same emoji; its advance is kept per font for
        // the whole process.
        static QHash<QString, int> emojiAdvances;
        const QFont emoji = emojiFont();
        const QString key = emoji.key() + QChar(u'\x1f') + m_chip.emoji;
        auto it = emojiAdvances.constFind(key);
        if (it == emojiAdvances.constEnd())
            it = emojiAdvances.insert(key, QFontMetrics(emoji).horizontalAdvance(m_chip.emoji));
        const QFontMetrics label(labelFont());
        m_metrics = Metrics{*it, label.horizontalAdvance(m_chip.label),
                            qMax(label.height(), QFontMetrics(emoji).height()) + 2 * kPadY};
    }
    return *m_metrics;
}

// Width of everything but the label. For an emoji 12 wide that is 20 + 12 + 3 = 35, and 46 with
// the cross and its gap.
int NLChip::fixedWidth() const
{
    int w = 2 * kPadX + metrics().emojiAdvance + kSpacing;
    if (m_onDismiss)
        w += kSpacing + kCrossSide;
    return w;
}

QSize NLChip::sizeHint() const
{
    // A 250-wide label on a dismissable chip with a 12-wide emoji would need 296 and gets 260,
    // which leaves 214 for the label.
    return {qMin(kMaxWidth, fixedWidth() + metrics().labelAdvance), metrics().height};
}

QSize NLChip::minimumSizeHint() const
{
    const QSize natural = sizeHint();
    // Leaves 24 pixels for a long label, but does not ask for more than the natural width of a
    // short one.
    return {qMin(natural.width(), fixedWidth() + 24), natural.height()};
}

QString NLChip::shownLabel() const
{
    // One line; a label wider than the chip is cut with an ellipsis.
    const int room = qMax(0, width() - fixedWidth());
    if (metrics().labelAdvance <= room)
        return m_chip.label;
    return QFontMetrics(labelFont()).elidedText(m_chip.label, Qt::ElideRight, room);
}

void NLChip::paintEvent(QPaintEvent*)
{
    // Drawn once per look: the row repaints its chips on every keystroke,
    // and shaping the emoji means decoding its colour glyph again.
    const QString label = shownLabel();
    const QChar separator(u'\x1f');
    // Uses the label as cut, and colours with their alpha, so a change in either gives a new key.
    // The cross colour is left out because it is derived from the tint; whether there is a cross
    // is the dismissable flag.
    const QString key = QStringLiteral("mk-nlchip:") + m_chip.emoji + separator + label + separator +
                        QString::number(fillColor().rgba(), 16) + separator + QString::number(tint().rgba(), 16) +
                        separator + QString::number(int(isDismissable())) + separator + font().key();
    QPainter p(this);
    paintThroughCache(p, QPoint(0, 0), size(), key, [&](QPainter& into) { paintChip(into, label); });
}

void NLChip::paintChip(QPainter& p, const QString& label) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, fillColor());

    qreal x = kPadX;
    p.setFont(emojiFont());
    p.setPen(tint());
    p.drawText(QRectF(x, 0, metrics().emojiAdvance, r.height()), Qt::AlignVCenter, m_chip.emoji);
    x += metrics().emojiAdvance + kSpacing;

    const QFontMetrics labelMetrics(labelFont());
    // The cross follows the label as drawn, so a cut label has to be measured afresh.
    const int labelAdvance = label == m_chip.label ? metrics().labelAdvance : labelMetrics.horizontalAdvance(label);
    p.setFont(labelFont());
    p.drawText(QRectF(x, 0, labelAdvance, r.height()), Qt::AlignVCenter, label);
    x += labelAdvance + kSpacing;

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

void NLChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_metrics.reset();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace mk
