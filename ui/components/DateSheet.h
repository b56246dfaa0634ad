#pragma once

#include "platform/Timestamp.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

class QCalendarWidget;
class QPushButton;

namespace mk {

// "Pick a Date": a month calendar, "Remove Date" when the task has a date,
// "Cancel" and "Done". It knows no task: the owner hands in the day to show
// and what Done and Remove Date do. Every button closes it.
class DateSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Pick a Date");

    DateSheet(QDate selected, bool canRemove, QColor accent, QWidget* parent = nullptr);

    void setOnDone(std::function<void(QDate)> onDone) { m_onDone = std::move(onDone); }
    void setOnRemove(std::function<void()> onRemove) { m_onRemove = std::move(onRemove); }

    QDate selectedDate() const;
    void setSelectedDate(QDate date);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Null when the task has no date.
    QPushButton* removeButton() const { return m_remove; }

protected:
    bool event(QEvent* event) override;

private:
    // Lies on the colours of the window it is opened over, as the other
    // sheets and popups do, with the calendar's chosen day in the accent.
    void applyLook();

    QColor m_accent;
    QCalendarWidget* m_calendar;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_done;
    std::function<void(QDate)> m_onDone;
    std::function<void()> m_onRemove;
};

} // namespace mk
