#include "ui/sharing/PermissionLevelRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mk {

PermissionLevelRow::PermissionLevelRow(const QString& symbol, const QString& name, const QString& explanation, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = makePlainLabel(name, 16, QFont::Medium, this);
    m_explanation = makePlainLabel(explanation, 12, QFont::Normal, this);
    texts->addWidget(m_name);
    texts->addWidget(m_explanation);
    row->addLayout(texts, 1);
    m_check = new QLabel(this);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyColors();
}

void PermissionLevelRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyColors();
}

void PermissionLevelRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(IconProvider::shared().pixmap(m_symbol, m_selected ? c.accentMark() : c.secondaryText(), 20, dpr));
    ColorRoles::setTextColor(m_name, c.primaryText());
    ColorRoles::setTextColor(m_explanation, c.secondaryText());
    m_check->setPixmap(IconProvider::shared().pixmap(u"checkmark", c.accentMark(), 14, dpr));
    m_check->setVisible(m_selected);
}

QSize PermissionLevelRow::sizeHint() const
{
    return layout()->totalSizeHint();
}

void PermissionLevelRow::paintEvent(QPaintEvent*)
{
    // The labels inside are the whole look.
}

} // namespace mk
