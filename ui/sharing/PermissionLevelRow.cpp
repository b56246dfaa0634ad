/*
 * Fills a PickerRow with one permission level and shows whether it is chosen. The constructor
 * creates the labels, hands them to layOut() and then calls applyColors(), which does all the work
 * that depends on the selection. setSelected() only records the choice and runs applyColors()
 * again.
 */
#include "ui/sharing/PermissionLevelRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mk {

PermissionLevelRow::PermissionLevelRow(const QString& symbol, const QString& name, const QString& explanation,
                                       QWidget* parent)
    : PickerRow(parent), m_symbol(symbol)
{
    // Not painted, as paintEvent() draws nothing; the name on screen is the m_name label.
    setText(name);
    m_icon = new QLabel(this);
    m_name = makePlainLabel(name, 16, QFont::Medium, this);
    m_explanation = makePlainLabel(explanation, 12, QFont::Normal, this);
    m_check = new QLabel(this);
    layOut(m_icon, m_name, m_explanation, {m_check});
    applyColors();
}

void PermissionLevelRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyColors();
}

// The icon colours are fixed in the pixmaps, so a change of palette, selection or pixel ratio
// shows only after another call.
void PermissionLevelRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(
        IconProvider::shared().pixmap(m_symbol, m_selected ? c.accentMark() : c.secondaryText(), 20, dpr));
    ColorRoles::setTextColor(m_name, c.primaryText());
    ColorRoles::setTextColor(m_explanation, c.secondaryText());
    m_check->setPixmap(IconProvider::shared().pixmap(u"checkmark", c.accentMark(), 14, dpr));
    m_check->setVisible(m_selected);
}

void PermissionLevelRow::paintEvent(QPaintEvent*)
{
    // The labels inside are the whole look.
}

} // namespace mk
