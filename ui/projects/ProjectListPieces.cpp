/*
 * Draws the section headings and icon-and-text action rows of the project list as custom-painted
 * buttons. Each class keeps the plain text for its own painting and gives the button a
 * literalMnemonicText version. The factory functions at the end create them and, for the clickable
 * kinds, attach an identifier.
 */
#include "ui/projects/ProjectListPieces.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"

#include <QPainter>

namespace mk {

namespace {

QFont titleFont()
{
    QFont f = pixelFont(13, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QFont actionFont()
{
    return pixelFont(16, QFont::Medium);
}

} // namespace

SectionTitle::SectionTitle(const QString& title, bool clickable, QWidget* parent) : QAbstractButton(parent)
{
    setTitle(title);
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // A plain heading is still a button, so focus and mouse input are turned off; clicks go to
        // the widget beneath.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void SectionTitle::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setText(literalMnemonicText(title));
    // The width hint depends on the text, so the layout must be told as well as the widget
    // repainted.
    updateGeometry();
    update();
}

QSize SectionTitle::sizeHint() const
{
    const QFontMetrics fm(font());
    // Measured in upper case because paintEvent draws it that way; measuring the title as typed
    // could cut it off.
    return {fm.horizontalAdvance(m_title.toUpper()) + 4, fm.height() + 2};
}

void SectionTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(ColorRoles::of(this).secondaryText());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_title.toUpper());
}

ActionRowButton::ActionRowButton(const QString& symbol, const QString& text, bool action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_action(action), m_label(text)
{
    setText(literalMnemonicText(text));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ActionRowButton::sizeHint() const
{
    // A font height of 18 gives max(20, 18) + 28 = 48.
    return {240, std::max(20, QFontMetrics(actionFont()).height()) + 28};
}

void ActionRowButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    const QColor color = m_action ? roles.accentMark() : roles.secondaryText();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: in a row 48 high the icon starts at 13.
    IconProvider::shared().paint(p, QRectF(16, (height() - 22) / 2.0, 22, 22), m_symbol, color);
    p.setFont(actionFont());
    p.setPen(color);
    // Text starts at 16 + 22 + 12 = 50, hence the width less 50; change them together.
    p.drawText(QRect(16 + 22 + 12, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

SectionTitle* makeSectionTitle(const QString& title, QWidget* parent)
{
    return new SectionTitle(title, false, parent);
}

SectionTitle* makeSectionTitleButton(const QString& title, const QString& identifier, QWidget* parent)
{
    return identified(new SectionTitle(title, true, parent), identifier);
}

ActionRowButton* makeActionRowButton(const QString& symbol, const QString& text, const QString& identifier, bool action,
                                     QWidget* parent)
{
    return identified(new ActionRowButton(symbol, text, action, parent), identifier);
}

} // namespace mk
