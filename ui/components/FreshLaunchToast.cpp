/*
 * Paints a message card that fades in when a restore flag reads true, stays for a fixed time and
 * fades out again. Coming on screen, or a direct call to announceIfRestored(), tests the flag.
 * fadeTo() then runs the one animation, whose value lands in m_presence, and paintEvent() turns
 * that into opacity and scale. A generation counter ties each delayed fade-out to the showing that
 * scheduled it.
 */
#include "ui/components/FreshLaunchToast.h"

#include "ui/components/DelayScheduler.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVariantAnimation>

namespace mk {

namespace {

constexpr int kPaddingX = 14;
constexpr int kPaddingY = 10;
constexpr int kSpacing = 10;
constexpr int kGlyph = 14;

QFont textFont()
{
    return pixelFont(13, QFont::Medium);
}

} // namespace

FreshLaunchToast::FreshLaunchToast(RestoreFlag flag, DelayScheduler* scheduler, QWidget* parent)
    : QWidget(parent),
      m_flag(std::move(flag)),
      m_scheduler(&DelayScheduler::orEventLoop(scheduler)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("freshLaunchToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_presence = v.toReal();
        update();
    });
}

FreshLaunchToast::~FreshLaunchToast() = default;

QSize FreshLaunchToast::sizeHint() const
{
    const QFontMetrics fm(textFont());
    // The closing 2 matches paintEvent(), which gives the glyph a box of kGlyph + 2. For a text
    // 200 px wide this makes 28 + 14 + 10 + 200 + 2 = 254, and 274 with the shadow room.
    const int w = kPaddingX * 2 + kGlyph + kSpacing + fm.horizontalAdvance(text()) + 2;
    const int h = kPaddingY * 2 + std::max(kGlyph + 4, fm.height());
    return {w + kShadowRoom * 2, h + kShadowRoom * 2};
}

void FreshLaunchToast::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored,
    // and do not count as a new showing.
    if (event->spontaneous())
        return;
    // Read once each time the toast comes on screen.
    announceIfRestored();
}

void FreshLaunchToast::announceIfRestored()
{
    // While the toast is up the flag is neither read nor cleared. During a fade-out m_shown is
    // already false, so a new announcement can turn the fade round.
    if (!isVisible() || m_shown)
        return;
    if (!m_flag.read || !m_flag.read())
        return;
    // Cleared as soon as it is acted on, so that the next show event does not announce the same
    // restore again.
    if (m_flag.clear)
        m_flag.clear();
    fadeTo(true);
    // The delayed call keeps the number of its own showing. If the toast is hidden and announced
    // again meanwhile, hideEvent() raises the count from 1 to 2 and this line to 3, so the call
    // holding 1 does nothing and the new showing keeps its full time.
    const int generation = ++m_generation;
    m_scheduler->after(kShownMilliseconds, this, [this, generation] {
        if (generation == m_generation && m_shown)
            fadeTo(false);
    });
}

void FreshLaunchToast::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen cuts the wait short: the fade-out runs at once.
    if (!event->spontaneous() && m_shown) {
        ++m_generation;
        fadeTo(false);
    }
}

void FreshLaunchToast::fadeTo(bool shown)
{
    m_shown = shown;
    // The widget stays in place while nothing is drawn: it is heard by what
    // it says only while it says it, and by nothing otherwise.
    setAccessibleName(shown ? text() : QString());
    m_animation->stop();
    // Starting from the present value lets a fade that is reversed at 0.4 go on from 0.4 without a
    // jump.
    m_animation->setStartValue(m_presence);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->setDuration(shown ? kFadeInMilliseconds : kFadeOutMilliseconds);
    m_animation->setEasingCurve(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_animation->start();
}

bool FreshLaunchToast::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QWidget::event(event);
}

void FreshLaunchToast::paintEvent(QPaintEvent*)
{
    if (m_presence <= 0)
        return;
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const ThemePalette& pal = mk::palette(theme);
    const QColor accent = colorFromHex(pal.accent);
    const QColor fill = mode == AppearanceMode::dark     ? colorFromHex(pal.darkTop)
                        : mode == AppearanceMode::medium ? colorFromHex(pal.mediumTop)
                                                         : QColor(Qt::white);
    const QColor textColor = mode == AppearanceMode::light ? colorFromHex(u"111827") : QColor(Qt::white);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_presence);
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    // Grows from its lower edge while it fades in.
    const qreal scale = 0.95 + 0.05 * m_presence;
    // The origin moves to the middle of the card's lower edge and back, so that point stays put
    // while the card scales. At presence 0.5 the factor is 0.975.
    p.translate(card.center().x(), card.bottom());
    p.scale(scale, scale);
    p.translate(-card.center().x(), -card.bottom());

    // A soft shadow: black at 15 %, spread over the blur radius, 2 px down.
    for (int i = 8; i >= 1; --i) {
        // Each of the eight passes gets alpha 4, as 38.25 / 8 is cut to a whole number. The passes
        // overlap fully under the card and thin out to a single one at 4 px beyond it, which makes
        // the edge soft.
        QColor shade(0, 0, 0, int(0.15 * 255 / 8.0));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(card.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 12 + i / 2.0,
                          12 + i / 2.0);
    }
    p.setBrush(fill);
    QColor border = accent;
    border.setAlphaF(0.25);
    p.setPen(QPen(border, 1));
    // The half-pixel inset centres the 1 px border line on a row of pixels, where it would
    // otherwise straddle two.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF content = card.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    QFont glyphFont = IconProvider::shared().font(kGlyph);
    glyphFont.setWeight(QFont::DemiBold);
    p.setFont(glyphFont);
    p.setPen(accent);
    p.drawText(QRectF(content.left(), content.top(), kGlyph + 2, content.height()), Qt::AlignCenter,
               QString(QChar(IconProvider::glyph(u"checkmark.seal.fill"))));
    p.setFont(textFont());
    p.setPen(textColor);
    p.drawText(content.adjusted(kGlyph + 2 + kSpacing, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace mk
