#pragma once

#include "models/MKTask.h"
#include "ui/components/DateSheet.h"
#include "ui/components/TaskRowServices.h"

#include <QAbstractButton>
#include <QPointer>
#include <memory>

namespace mk {

class TaskRowStore;

// The small calendar button of a task row: "calendar" without a due date,
// "calendar.badge.checkmark" with one. A click opens the "Pick a Date" sheet
// on the task's date (today without one); "Done" moves the task to the
// chosen day keeping its time, "Remove Date" clears date and time, "Cancel"
// writes nothing.
class DatePickerButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 28;

    // `store` takes the picked date (none: the sheet writes nothing).
    DatePickerButton(const TaskRowServices& services, std::shared_ptr<TaskRowStore> store, QWidget* parent = nullptr);

    void setTask(const MKTask& task);
    const MKTask& task() const { return m_task; }

    QString symbolName() const;
    QColor iconColor() const;

    // The sheet while open.
    DateSheet* openSheet() const { return m_sheet; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showSheet();

    TaskRowServices m_services;
    std::shared_ptr<TaskRowStore> m_store;
    MKTask m_task;
    QPointer<DateSheet> m_sheet;
};

} // namespace mk
