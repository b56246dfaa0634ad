/*
 * Supplies the widgets and colours the settings pages share. Labels, dividers and links name a
 * palette role instead of a fixed colour, and palette() fills those roles from the stored mode and
 * the theme, so setting a new palette on a window recolours them. A scrolling page is built in two
 * steps: tabFrame() creates its parts, the caller fills the page, and finish() puts them together.
 */
#include "ui/settings/SettingsLook.h"

#include "ui/components/PixelFont.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk::settingsLook {

TabFrame tabFrame(QWidget* tab)
{
    TabFrame frame;
    frame.outer = new QVBoxLayout(tab);
    frame.outer->setContentsMargins(0, 0, 0, 0);
    frame.scroll = new QScrollArea(tab);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the page's controls; the page only scrolls them into view.
    frame.scroll->setFocusPolicy(Qt::NoFocus);
    frame.page = new QWidget(frame.scroll);
    return frame;
}

void TabFrame::finish() const
{
    // QScrollArea wants the page's layout in place before setWidget(), or the page may stay
    // invisible; hence this step is kept out of tabFrame(). The scroll area owns the page from
    // here on.
    scroll->setWidget(page);
    outer->addWidget(scroll);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    return pixelFont(pixelSize, weight);
}

QLabel* text(const QString& content, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    // QLabel would otherwise guess the format and could render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(pixelSize, weight));
    return label;
}

QLabel* secondary(const QString& content, int pixelSize, QWidget* parent)
{
    QLabel* label = text(content, pixelSize, QFont::Normal, parent);
    label->setWordWrap(true);
    // palette() stores its muted text colour under PlaceholderText, so captions follow the mode
    // through that role.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* caption(const QString& content, QWidget* parent)
{
    return secondary(content, kCaption, parent);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

namespace {

// A text in the window's link colour, underlined under the pointer.
class LinkButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The bare text plus two pixels, without a button's usual padding, so a link lines up with
    // labels. It is the minimum too, which keeps layouts from cutting the text.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Does not call the base class, so no button frame or background is drawn. The underline is
    // decided here from the pointer's position, which is why entering and leaving must each
    // request a repaint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = font();
        f.setUnderline(underMouse());
        p.setFont(f);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }
};

} // namespace

QPushButton* link(const QString& content, int pixelSize, QWidget* parent)
{
    auto* button = new LinkButton(content, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Here font() is this namespace's helper; inside LinkButton the same name means the widget's
    // own font.
    button->setFont(font(pixelSize));
    return button;
}

AppearanceMode modeOrDark(const QString& storedMode)
{
    return appearanceModeFromRawValue(storedMode).value_or(AppearanceMode::dark);
}

// Any stored mode other than "light" or "medium" gets the dark colours, in line with the fallback
// of modeOrDark().
QPalette palette(const QString& storedMode, AppTheme theme)
{
    const bool light = storedMode == u"light";
    const bool medium = storedMode == u"medium";
    QPalette p;
    // Medium: the theme's colour, with fields sunk below it and buttons
    // raised above it in white, as the medium screens draw their cards.
    // Dark: the theme's dark colour, fields sunk and buttons raised alike,
    // so the pane matches the sidebar beside it rather than a neutral grey.
    const QColor themed = colorFromHex(medium ? mk::palette(theme).mediumBottom : mk::palette(theme).darkBottom);
    // Mixes the themed colour with a share of white and a share of black, which together must not
    // exceed 1. A channel at 0.5 becomes 0.5 * 0.84 + 0.16 = 0.58 with over(0.16, 0), and 0.5 *
    // 0.78 = 0.39 with over(0, 0.22).
    const auto over = [&themed](qreal white, qreal black) {
        return QColor::fromRgbF(float(themed.redF() * (1 - white - black) + white),
                                float(themed.greenF() * (1 - white - black) + white),
                                float(themed.blueF() * (1 - white - black) + white));
    };
    // Light lies on the theme's light colour too, like every other screen.
    const QColor window = light ? colorFromHex(mk::palette(theme).lightBottom) : themed;
    const QColor text = light ? QColor(0x1D, 0x1D, 0x1F) : QColor(Qt::white);
    QColor secondaryText = text;
    // Muted by transparency rather than by a grey, so the text takes on some of whatever theme
    // colour lies behind it.
    secondaryText.setAlphaF(light ? 0.55f : medium ? 0.72f : 0.6f);
    const QColor base = medium ? over(0, 0.22) : light ? QColor(Qt::white) : over(0, 0.35);
    const QColor button = medium ? over(0.16, 0) : light ? QColor(Qt::white) : over(0.14, 0);
    const QColor accent = storedMode == u"medium" ? QColor(Qt::white) : QColor(0x0A, 0x84, 0xFF);
    // Both groups get the same colours, so the window does not change its look when it loses the
    // focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::PlaceholderText, secondaryText);
        p.setColor(group, QPalette::Mid, light ? QColor(0, 0, 0, 28) : QColor(255, 255, 255, 36));
        p.setColor(group, QPalette::Highlight, accent);
        // Medium highlights in white, so white selected text would vanish; it gets a near-black
        // instead.
        p.setColor(group, QPalette::HighlightedText,
                   storedMode == u"medium" ? QColor(0x11, 0x18, 0x27) : QColor(Qt::white));
        p.setColor(group, QPalette::Link, accent);
    }
    // Disabled controls keep their surfaces and fade only their text, placeholders included, to 35
    // percent opacity.
    QColor disabledText = text;
    disabledText.setAlphaF(0.35f);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabledText);
    return p;
}

} // namespace mk::settingsLook
