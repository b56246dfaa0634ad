/*
 * Binds the widgets of the repeat rule to the form in both directions. A user's change goes
 * through a handler into the form, which in most cases then emits changed(); sync() reads the form
 * back into the widgets and decides which rows are visible. sync() blocks the widgets' signals
 * meanwhile, so that showing a value never counts as editing it. Only the constructor calls sync()
 * here, so the owner has to call it after later changes.
 */
#include "ui/tasks/RecurrenceEditor.h"

#include "models/RawEnum.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/tasks/EditorDates.h"
#include "ui/tasks/TaskEditorForm.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace mk {
namespace {

// The interval stepper steps within 1 to 99, but shows and keeps an
// interval loaded from the task that lies outside, until the user steps.
class IntervalStepper : public QSpinBox {
public:
    static constexpr int kLowest = 1;
    static constexpr int kHighest = 99;

    void showInterval(qint64 interval)
    {
        // The form's interval is wider than an int, so it is clamped before the cast.
        const int shown = int(
            std::clamp<qint64>(interval, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        // The range must grow first, because setValue() clamps to it. An interval of 150 gives 1
        // to 150, and 0 gives 0 to 99.
        setRange(std::min(kLowest, shown), std::max(kHighest, shown));
        setValue(shown);
    }

    void stepBy(int steps) override
    {
        // Counted in 64 bits so that a step from the edge of int cannot overflow. From 150, one
        // step down aims at 149, is clamped to 99 and lands there. One step up is clamped to 99 as
        // well, which lies below 150, so the test below drops it.
        const qint64 target = std::clamp<qint64>(qint64(value()) + qint64(steps) * singleStep(), kLowest, kHighest);
        if ((steps > 0 && target > value()) || (steps < 0 && target < value()))
            setValue(int(target));
    }

protected:
    // The base class would judge by the widened range. Judged by the fixed limits, 150 offers only
    // the way down and 0 only the way up.
    StepEnabled stepEnabled() const override
    {
        StepEnabled on = StepNone;
        if (value() < kHighest)
            on |= StepUpEnabled;
        if (value() > kLowest)
            on |= StepDownEnabled;
        return on;
    }
};

} // namespace

QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    // Keeps Qt from reading a label that looks like markup as rich text.
    text->setTextFormat(Qt::PlainText);
    // The label names the control to a screen reader.
    text->setBuddy(control);
    h->addWidget(text);
    h->addStretch(1);
    // The row now owns the control, so callers can create it without a parent.
    control->setParent(row);
    h->addWidget(control);
    return row;
}

RecurrenceEditor::RecurrenceEditor(TaskEditorForm& form, FormSection& section) : QObject(&section), m_form(form)
{
    QWidget* card = section.card();
    m_repeats = identified(new FormToggle(QStringLiteral("Repeats"), card), QStringLiteral("taskEdit_toggle_repeats"));
    section.addRow(m_repeats);

    m_frequency = identified(new QComboBox, QStringLiteral("taskEdit_picker_frequency"));
    m_frequency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The order must match RecurringFrequency: the index picks from allCases() in the handler, and
    // the enum's value sets the index in sync().
    for (const char* text : {"Daily", "Weekly", "Monthly", "Yearly"})
        m_frequency->addItem(QString::fromLatin1(text));
    m_frequencyRow = section.addRow(labelledRow(QStringLiteral("Frequency"), m_frequency, card));

    m_interval = identified(new IntervalStepper, QStringLiteral("taskEdit_stepper_interval"));
    m_interval->setRange(IntervalStepper::kLowest, IntervalStepper::kHighest);
    m_interval->setSingleStep(1);
    m_intervalRow = section.addRow(labelledRow(QString(), m_interval, card));
    // The row was made with an empty label; sync() fills it with the form's interval text.
    m_intervalLabel = m_intervalRow->findChild<QLabel*>();

    m_weekdayRow = new QWidget(card);
    auto* column = new QVBoxLayout(m_weekdayRow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("Days of week"), m_weekdayRow);
    caption->setObjectName(QStringLiteral("daysOfWeekCaption"));
    QFont cf = caption->font();
    cf.setPixelSize(14);
    caption->setFont(cf);
    column->addWidget(caption);
    auto* days = new QHBoxLayout;
    days->setSpacing(6);
    for (int d = 1; d <= 7; ++d) {
        auto* b = identified(new QPushButton(TaskEditorForm::weekdayLabel(d), m_weekdayRow),
                             QStringLiteral("taskEdit_button_dayOfWeek"));
        b->setFixedSize(36, 36);
        b->setCheckable(true);
        // Otherwise Enter in the dialog could press a day button.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pixelFont(b->font(), 13, QFont::Medium));
        days->addWidget(b);
        m_days.append(b);
        // clicked comes from the user and not from setChecked(), so sync() can set the day buttons
        // without blocking their signals.
        connect(b, &QPushButton::clicked, this, [this, d] { m_form.toggleWeekday(d); });
    }
    days->addStretch(1);
    column->addLayout(days);
    section.addRow(m_weekdayRow);

    m_endToggle = identified(new FormToggle(QStringLiteral("End Date"), card),
                             QStringLiteral("taskEdit_toggle_endDate"));
    m_endToggleRow = section.addRow(m_endToggle);
    m_endDate = identified(new QDateEdit, QStringLiteral("taskEdit_picker_endDate"));
    m_endDate->setCalendarPopup(true);
    // The calendar widget exists only once the popup is switched on, so this has to follow
    // setCalendarPopup().
    nameCalendarArrows(m_endDate->calendarWidget());
    m_endDateRow = section.addRow(labelledRow(QStringLiteral("Ends on"), m_endDate, card));

    connect(m_repeats, &QCheckBox::toggled, this, [this](bool on) {
        m_form.hasRecurring = on;
        emit m_form.changed();
    });
    connect(m_frequency, &QComboBox::activated, this, [this](int index) {
        m_form.recurringFrequency = allCases<RecurringFrequency>()[std::size_t(index)];
        emit m_form.changed();
    });
    connect(m_interval, &QSpinBox::valueChanged, this, [this](int value) {
        m_form.recurringInterval = value;
        emit m_form.changed();
    });
    connect(m_endToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_form.hasRecurringEndDate = on;
        emit m_form.changed();
    });
    connect(m_endDate, &QDateEdit::userDateChanged, this, [this](QDate date) {
        // The picker gives only a day; the end date keeps the time of day it had.
        m_form.recurringEndDate = withDay(m_form.recurringEndDate, date);
        emit m_form.changed();
    });
    sync();
}

void RecurrenceEditor::sync()
{
    // Held until sync() returns. Without them, an interval clamped to int or an end date raised to
    // today would be written into the form just by being shown.
    const QSignalBlocker b1(m_repeats), b2(m_frequency), b3(m_interval), b4(m_endToggle), b5(m_endDate);
    m_repeats->setChecked(m_form.hasRecurring);
    m_frequency->setCurrentIndex(int(m_form.recurringFrequency));
    static_cast<IntervalStepper*>(m_interval)->showInterval(m_form.recurringInterval);
    m_intervalLabel->setText(m_form.intervalText());
    m_endToggle->setChecked(m_form.hasRecurringEndDate);
    // No day before today is offered; a past end date loaded from the task
    // stays in the form until the user picks a day.
    m_endDate->setMinimumDate(localDate(m_form.now()));
    // An end date before the minimum is displayed as today.
    m_endDate->setDate(localDate(m_form.recurringEndDate));

    m_frequencyRow->setVisible(m_form.hasRecurring);
    m_intervalRow->setVisible(m_form.hasRecurring);
    m_weekdayRow->setVisible(m_form.showsWeekdays());
    m_endToggleRow->setVisible(m_form.hasRecurring);
    // The end date choice outlives switching Repeats off, so both flags are needed to show this
    // row.
    m_endDateRow->setVisible(m_form.hasRecurring && m_form.hasRecurringEndDate);

    const AppearanceColors c = AppearanceColors::of(m_weekdayRow);
    for (int d = 1; d <= 7; ++d) {
        QPushButton* b = m_days[d - 1];
        const bool chosen = m_form.isWeekdayChosen(d);
        b->setChecked(chosen);
        const QColor fill = chosen ? c.accent : QColor(142, 142, 147, 51);
        const QColor text = chosen ? QColor(Qt::white) : c.primaryText;
        // The radius is half of the fixed 36 pixels, which makes each button a circle.
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; background: %1; color: %2; }")
                             .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    }
}

} // namespace mk
