/*
 * Builds a sheet's top bar and colours both bar and sheet from ColorRoles. The bar makes its
 * widgets once, in the constructor, and recolours them through applyColors there and at each
 * environment change event. applySheetPalette stands apart: it sets the palette once per call and
 * listens for nothing, so its caller has to run it again when the theme changes.
 */
#include "ui/components/SheetBar.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace mk {

namespace {

QPushButton* barButton(const QString& text, const QString& identifier, int px, QFont::Weight weight, QWidget* parent)
{
    auto* b = identified(new QPushButton(text, parent), identifier);
    b->setFlat(true);
    // A push button in a QDialog is auto-default unless told otherwise, and Return in a text field
    // could then press it.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(pixelFont(b->font(), px, weight));
    return b;
}

} // namespace

SheetBar::SheetBar(const QString& title, const QString& cancelText, const QString& cancelIdentifier,
                   const QString& primaryText, const QString& primaryIdentifier, QWidget* parent)
    : QWidget(parent)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    if (!cancelText.isEmpty()) {
        m_cancel = barButton(cancelText, cancelIdentifier, 14, QFont::Normal, this);
        h->addWidget(m_cancel);
    }
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(m_title->font(), 15, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    h->addWidget(m_title, 1);
    m_primary = barButton(primaryText, primaryIdentifier, 14, QFont::DemiBold, this);
    h->addWidget(m_primary);
    // Keep the title centred when only one button is there.
    if (!m_cancel)
        h->insertSpacing(0, m_primary->sizeHint().width());
    // Runs last, since it uses the title and primary button unchecked and needs to know whether
    // there is a cancel button.
    applyColors();
}

void SheetBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

bool SheetBar::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void SheetBar::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_title, c.primaryText());
    if (m_cancel)
        ColorRoles::setTextColor(m_cancel, c.quietText());
    ColorRoles::setTextColor(m_primary, c.accentMark());
    // A disabled primary action reads as such.
    QPalette pal = m_primary->palette();
    // The palette was read back after setTextColor, so this replaces the disabled text colour
    // alone and keeps what that call left.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, ColorRoles::withOpacity(c.accentMark(), 0.35));
    m_primary->setPalette(pal);
}

void applySheetPalette(QWidget* sheet)
{
    const ColorRoles c = ColorRoles::of(sheet);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, c.flatBackground());
    pal.setColor(QPalette::WindowText, c.primaryText());
    // Fields lie on their section's card and draw no fill of their own.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, c.primaryText());
    pal.setColor(QPalette::ButtonText, c.primaryText());
    pal.setColor(QPalette::PlaceholderText, c.secondaryText());
    pal.setColor(QPalette::Highlight, c.accent());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    sheet->setPalette(pal);
    // A widget that is not a window paints its Window colour only with this set.
    sheet->setAutoFillBackground(true);
}

} // namespace mk
