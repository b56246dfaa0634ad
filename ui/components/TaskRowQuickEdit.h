#pragma once

#include "models/MKTask.h"
#include "models/TaskPriority.h"
#include "ui/components/TaskRowPresenter.h"

#include <QWidget>
#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace mk {

// The section an expanded task row opens below its main line: the due day
// (picker and clear), the project (menu of every project) and the priority
// (four pills). Each control hands the row a changed copy of the task at
// once; there is no save step.
class TaskRowQuickEdit : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QDate)> setDueDay;
        std::function<void()> clearDueDate;
        std::function<void(const std::optional<QString>&)> moveToProject;
        std::function<void(const std::optional<TaskPriority>&)> setPriority;
    };

    explicit TaskRowQuickEdit(Actions actions, QWidget* parent = nullptr);

    // Redraws from the presenter of the row's current task.
    void showTask(const TaskRowPresenter& presenter, QDate pickerDate);

    QLabel* dueLabel() const { return m_dueLabel; }
    QDateEdit* datePicker() const { return m_datePicker; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* projectLabel() const { return m_projectLabel; }
    QToolButton* projectButton() const { return m_projectButton; }
    // "None", "Low", "Med", "High".
    QPushButton* pill(const std::optional<TaskPriority>& priority) const;
    QColor dividerColor() const { return m_divider; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    QLabel* m_dueIcon;
    QLabel* m_dueLabel;
    QDateEdit* m_datePicker;
    QToolButton* m_clear;
    QLabel* m_projectIcon;
    QLabel* m_projectLabel;
    QToolButton* m_projectButton;
    QLabel* m_priorityIcon;
    QList<QPushButton*> m_pills;
    QColor m_divider;
    bool m_updating = false;
};

} // namespace mk
