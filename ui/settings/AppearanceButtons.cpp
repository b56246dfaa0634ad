/*
 * Paints the choices of the Appearance tab by hand: mode buttons, theme cards and icon tiles. The
 * buttons read no stored settings themselves: setLook() keeps the colours and the marked flag it
 * is given and schedules a repaint, and paintEvent() draws from them and the widget's current
 * size. Theme cards and icon tiles also take the accent of the theme they stand for, so several
 * accents can be on screen at once. Heights in sizeHint() are written as sums of the painted
 * bands, so a change to a band in paintEvent() concerns the sum too.
 */
#include "ui/settings/AppearanceButtons.h"

#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {

// One line, shrunk down to 80% of its size before it is cut.
void drawFittedText(QPainter& p, const QRectF& rect, const QString& text, QFont font, Qt::Alignment align)
{
    // The font must be sized in pixels, as pixelSize() is -1 otherwise and the loop never runs.
    // From 12 the floor is ceil(9.6) = 10, so 12, 11 and 10 are tried; a title too wide even at 10
    // is drawn at 10 with an ellipsis.
    const int full = font.pixelSize();
    for (int size = full; size >= qCeil(full * 0.8); --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= rect.width() || size == qCeil(full * 0.8))
            break;
    }
    p.setFont(font);
    p.drawText(rect, int(align) | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, int(rect.width())));
}

} // namespace

AppearanceChoiceButton::AppearanceChoiceButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    // The layout shares out the width, while the height stays at the subclass's sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    InteractiveButtonStyle::apply(this);
}

void AppearanceChoiceButton::setLook(const AppearanceButtonLook& look)
{
    m_look = look;
    update();
}

ThemeChoiceButton::ThemeChoiceButton(AppTheme theme, QWidget* parent)
    : AppearanceChoiceButton(QString(mk::palette(theme).displayName), parent), m_theme(theme)
{
    // Lets a layout squeeze the choice far below its hinted width; drawFittedText() then shrinks
    // or cuts the title.
    setMinimumWidth(10);
}

QColor ThemeChoiceButton::themeAccent() const
{
    // The mk:: is needed: inside a widget a plain palette() finds QWidget::palette().
    return colorFromHex(mk::palette(m_theme).accent);
}

ModeButton::ModeButton(AppearanceMode mode, QWidget* parent)
    : AppearanceChoiceButton(modeWord(mode), parent), m_mode(mode)
{
}

QSize ModeButton::sizeHint() const
{
    return {90, 14 + 18 + 8 + 16 + 14};
}

void ModeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.marked ? m_look.accent : m_look.fill);
    p.drawRoundedRect(QRectF(rect()), 18, 18);
    const QRectF icon((width() - 20) / 2.0, 14, 20, 20);
    IconProvider::shared().paint(p, icon, modeSymbol(m_mode), m_look.text);
    p.setPen(m_look.text);
    p.setFont(pixelFont(13, QFont::DemiBold));
    // QRectF::bottom() is the real edge, 14 + 20 = 34, so the title's band runs from 42 to 58.
    p.drawText(QRectF(0, icon.bottom() + 8, width(), 16), Qt::AlignCenter, text());
}

QSize ThemeCard::sizeHint() const
{
    return {120, 12 + 16 + 12};
}

void ThemeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = themeAccent();
    QColor fill = m_look.fill;
    if (m_look.marked) {
        fill = accent;
        fill.setAlphaF(0.14f);
    }
    // Half a pixel in on each side, the 1 pixel outline falls on whole pixels and is not clipped
    // at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_look.marked ? accent : m_look.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, 16, 16);

    qreal x = 12;
    const qreal mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(x, mid - 6, 12, 12));
    x += 12 + 8;
    // At a width of 120 the title starts at 32 and may reach 108; the check takes 96 to 108 and
    // moves that limit to 88.
    qreal right = width() - 12;
    if (m_look.marked) {
        IconProvider::shared().paint(p, QRectF(right - 12, mid - 6, 12, 12), u"checkmark", accent);
        right -= 12 + 8;
    }
    p.setPen(m_look.text);
    drawFittedText(p, QRectF(x, 0, right - x, height()), text(), pixelFont(12, QFont::DemiBold),
                   Qt::AlignLeft | Qt::AlignVCenter);
}

// Hides the base setLook() rather than overriding it, so a call through a base pointer leaves the
// artwork as it was.
void IconTile::setLook(const AppearanceButtonLook& look, const QImage& artwork)
{
    m_look = look;
    m_artwork = artwork;
    update();
}

QSize IconTile::sizeHint() const
{
    return {80, 64 + 6 + 14 + 6 + 12};
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent = themeAccent();
    const QRectF art((width() - 64) / 2.0, 0, 64, 64);
    if (!m_artwork.isNull())
        p.drawImage(art, m_artwork);
    if (m_look.marked) {
        p.setPen(QPen(accent, 3));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, which keeps the ring's outer edge on the artwork's
        // edge.
        p.drawRoundedRect(art.adjusted(1.5, 1.5, -1.5, -1.5), 14, 14);
    }
    p.setPen(m_look.text);
    drawFittedText(p, QRectF(0, art.bottom() + 6, width(), 14), text(),
                   pixelFont(11, m_look.marked ? QFont::Bold : QFont::DemiBold), Qt::AlignHCenter | Qt::AlignVCenter);
    const QRectF marker((width() - 12) / 2.0, art.bottom() + 6 + 14 + 6, 12, 12);
    IconProvider::shared().paint(p, marker, m_look.marked ? u"checkmark.circle.fill" : u"circle",
                                 m_look.marked ? accent : m_look.border);
}

} // namespace mk
