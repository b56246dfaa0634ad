#pragma once

#include "store/TaskRights.h"

#include "models/MKTask.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;

namespace mk {

class AssigneeBadges;
class ChecklistEditor;
class Clock;
class ConfirmationPresenter;
class Desktop;
class FirestoreService;
class FormSection;
class RecurrenceEditor;
class Settings;
class SheetPresenter;
class TaskEditorForm;

// The task editor: a window-modal dialog over the screen the task was
// clicked on, drawing a TaskEditorForm as a scrolling grouped form with a
// Cancel / "Edit Task" / Save bar on top. Escape cancels. Save, Duplicate
// and a confirmed Delete write through the store and close the sheet.
class TaskEditSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
        Desktop* desktop = nullptr;
        // Null: the window-modal message box.
        ConfirmationPresenter* confirmations = nullptr;
        // Shows the assignee picker; null: a window-modal sheet.
        SheetPresenter* sheets = nullptr;
    };

    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{520, 640};
    static constexpr QSize kMaximumSize{640, 640};

    TaskEditSheet(const Services& services, MKTask task, bool isNewTask, QWidget* parent = nullptr);
    ~TaskEditSheet() override;

    TaskEditorForm& form() const { return *m_form; }
    FormSection* section(const QString& header) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The user's rights on the task as it was opened.
    TaskRights rights() const;
    QWidget* buildBar();
    QWidget* buildForm();
    void sync();
    void syncLinks();
    void syncProjects();
    void applyColors();
    void save();
    void duplicate();
    void askDelete();
    void openAssigneePicker();

    Services m_services;
    TaskEditorForm* m_form = nullptr;
    bool m_syncing = false;

    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_readOnlyNotice = nullptr;
    QWidget* m_content = nullptr;
    QList<FormSection*> m_sections;

    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    FormSection* m_linkSection = nullptr;
    QList<QWidget*> m_linkRows;
    QString m_linksOf;
    QCheckBox* m_hasDueDate = nullptr;
    QWidget* m_dueDateRow = nullptr;
    QDateEdit* m_dueDate = nullptr;
    QCheckBox* m_hasDueTime = nullptr;
    QWidget* m_hasDueTimeRow = nullptr;
    QWidget* m_dueTimeRow = nullptr;
    QTimeEdit* m_dueTime = nullptr;
    FormSection* m_reminderSection = nullptr;
    QCheckBox* m_reminder = nullptr;
    QWidget* m_reminderWhenRow = nullptr;
    QComboBox* m_reminderWhen = nullptr;
    QComboBox* m_project = nullptr;
    QWidget* m_priority = nullptr;
    QButtonGroup* m_priorityGroup = nullptr;
    FormSection* m_assigneeSection = nullptr;
    QPushButton* m_assignee = nullptr;
    AssigneeBadges* m_assigneeBadges = nullptr;
    QLabel* m_assigneeNames = nullptr;
    QLabel* m_assigneeChevron = nullptr;
    RecurrenceEditor* m_recurrence = nullptr;
    FormSection* m_kanbanSection = nullptr;
    QComboBox* m_kanban = nullptr;
    ChecklistEditor* m_checklist = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace mk
