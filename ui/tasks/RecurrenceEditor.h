#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

namespace mk {

class FormSection;
class TaskEditorForm;

// The "Recurring" section of the task editor: the Repeats toggle, and while
// it is on the frequency, the interval, the weekdays of a weekly rule and
// the end date. Hiding a control keeps its value in the form.
class RecurrenceEditor : public QObject {
    Q_OBJECT
public:
    RecurrenceEditor(TaskEditorForm& form, FormSection& section);

    void sync();

private:
    TaskEditorForm& m_form;
    QCheckBox* m_repeats = nullptr;
    QWidget* m_frequencyRow = nullptr;
    QComboBox* m_frequency = nullptr;
    QWidget* m_intervalRow = nullptr;
    QLabel* m_intervalLabel = nullptr;
    QSpinBox* m_interval = nullptr;
    QWidget* m_weekdayRow = nullptr;
    QList<QPushButton*> m_days;
    QWidget* m_endToggleRow = nullptr;
    QCheckBox* m_endToggle = nullptr;
    QWidget* m_endDateRow = nullptr;
    QDateEdit* m_endDate = nullptr;
};

// A label on the left and a control on the right, as a form row.
QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent);

} // namespace mk
