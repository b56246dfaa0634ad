/*
 * Lays out the date sheet and turns its buttons into callbacks. Remove Date and Done both close
 * the sheet first and then run what the owner set, while Cancel merely rejects. The callbacks are
 * looked up at the click, so the owner may set them any time after construction. Colours are
 * applied once while building and again at each environment change, which is how the sheet takes
 * on its window's look.
 */
#include "ui/components/DateSheet.h"

#include "ui/components/Identifier.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/PopupPalette.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

DateSheet::DateSheet(QDate selected, bool canRemove, QColor accent, QWidget* parent)
    : QDialog(parent), m_accent(accent), m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(tr("Pick a Date"));
    setAccessibleName(kTitle);
    setMinimumSize(360, 380);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    m_calendar->setAccessibleName(tr("Date"));
    nameCalendarArrows(m_calendar);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setSelectedDate(selected);
    applyLook();
    column->addWidget(m_calendar, 0, Qt::AlignHCenter);
    if (canRemove) {
        m_remove = new QPushButton(tr("Remove Date"), this);
        // The label is translated, but the accessible name stays the fixed English text.
        m_remove->setAccessibleName(QStringLiteral("Remove Date"));
        QFont font = m_remove->font();
        font.setPixelSize(14);
        m_remove->setFont(font);
        m_remove->setStyleSheet(QStringLiteral("color: #FF3B30;"));
        column->addWidget(m_remove, 0, Qt::AlignHCenter);
        connect(m_remove, &QPushButton::clicked, this, [this] {
            // Copied to a local before accept(), because closing may lead to the sheet's deletion
            // and no member may be read after that.
            const auto onRemove = m_onRemove;
            accept();
            if (onRemove)
                onRemove();
        });
    }
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setText(tr("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_done = buttons->addButton(QDialogButtonBox::Ok);
    m_done->setText(tr("Done"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    // Return presses Done.
    m_done->setDefault(true);
    column->addWidget(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        const auto onDone = m_onDone;
        // Read before accept() for the same reason: the calendar goes with the sheet.
        const QDate day = selectedDate();
        accept();
        if (onDone)
            onDone(day);
    });
}

bool DateSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyLook();
    return QDialog::event(event);
}

// Order matters: the sheet's palette passes down to the calendar, and the tint is then laid over
// that result. The other way round, the tint would start from the old colours.
void DateSheet::applyLook()
{
    // Before it has a window the sheet keeps the system's colours.
    if (hasEnvironmentAppearanceMode(this))
        setPalette(popupPalette(environmentTheme(this), environmentAppearanceMode(this)));
    // An invalid accent leaves the calendar's own highlight colours.
    if (m_accent.isValid()) {
        QPalette tinted = m_calendar->palette();
        tinted.setColor(QPalette::Highlight, m_accent);
        // The day's number takes a foreground chosen to suit the accent behind it.
        tinted.setColor(QPalette::HighlightedText, colorFromHex(preferredForegroundHex(m_accent.name())));
        m_calendar->setPalette(tinted);
    }
}

QDate DateSheet::selectedDate() const
{
    return m_calendar->selectedDate();
}

void DateSheet::setSelectedDate(QDate date)
{
    m_calendar->setSelectedDate(date);
}

} // namespace mk
