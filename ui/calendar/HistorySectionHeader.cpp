/*
 * Lays out a group's label and its item count in one row, and can be refilled through setContent,
 * so one widget can serve different groups. The colours are stored in the labels and have to be
 * set again when the theme environment changes.
 */
#include "ui/calendar/HistorySectionHeader.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

namespace mk {

HistorySectionHeader::HistorySectionHeader(const QString& label, qint64 count, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_count(new QLabel(QLocale().toString(count), this))
{
    // Plain text keeps a label containing markup characters from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_count->setTextFormat(Qt::PlainText);
    m_label->setFont(pixelFont(m_label->font(), 13, QFont::DemiBold));
    QFont cf = m_count->font();
    cf.setPixelSize(12);
    m_count->setFont(cf);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 4);
    row->addWidget(m_label);
    // The stretch takes up the spare width and pushes the count to the trailing edge.
    row->addStretch(1);
    row->addWidget(m_count);
    setAccessibleName(label);
    applyColors();
}

void HistorySectionHeader::setContent(const QString& label, qint64 count)
{
    m_label->setText(label);
    // The locale adds its own digit grouping: 1234 reads "1,234" in US English.
    m_count->setText(QLocale().toString(count));
    setAccessibleName(label);
}

QString HistorySectionHeader::label() const
{
    return m_label->text();
}

QString HistorySectionHeader::countText() const
{
    return m_count->text();
}

bool HistorySectionHeader::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void HistorySectionHeader::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    ColorRoles::setTextColor(m_label, roles.accent(0.8));
    ColorRoles::setTextColor(m_count, roles.secondaryText());
}

} // namespace mk
