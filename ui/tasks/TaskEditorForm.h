#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "platform/Calendar.h"
#include "smartinput/TaskLinkDetector.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class TaskEditorStore;
class Settings;

// The task editor without its widgets: every field of the form, the load from
// and the write back into the task, duplication, deletion and the checklist.
// The sheet binds its controls to the public fields and calls changed() after
// each edit; the setters that carry a rule (the two date toggles, the time)
// apply it themselves.
class TaskEditorForm : public QObject {
    Q_OBJECT
public:
    // The reminder offsets the "When" picker offers, in minutes.
    static const QList<int>& reminderChoices();
    static QString reminderLabel(int minutes);
    static QString columnLabel(const QString& key);
    static QString weekdayLabel(int day);

    TaskEditorForm(FirestoreService& store, Settings& settings, const Clock& clock, MKTask task, bool isNewTask,
                   QObject* parent = nullptr);

    TaskEditorStore& store() const { return m_store; }
    const MKTask& task() const { return m_task; }
    bool isNewTask() const { return m_isNewTask; }

    // Fills the form from the task the first time only: a second showing of
    // the editor (after a nested sheet, a re-shown window) keeps the edits.
    void loadTask();
    bool isLoaded() const { return m_loaded; }

    // The store writes. Save adds a new task and updates an existing one;
    // Duplicate adds an open copy; Delete soft-deletes the task as it was
    // opened, and for a task never saved writes nothing.
    void saveTask();
    void duplicateTask();
    void deleteTask();
    // The task Save and Duplicate would hand to the store.
    MKTask savedTask() const;
    MKTask duplicatedTask() const;

    // Form fields.
    QString title;
    QString notes;
    bool hasDueDate = false;
    Timestamp dueDate;
    bool hasDueTime = false;
    std::optional<QString> selectedProjectId;
    std::optional<TaskPriority> selectedPriority;
    bool hasRecurring = false;
    RecurringFrequency recurringFrequency = RecurringFrequency::daily;
    qint64 recurringInterval = 1;
    QList<qint64> recurringDaysOfWeek;
    QString kanbanColumn = QStringLiteral("todo");
    bool hasRecurringEndDate = false;
    Timestamp recurringEndDate;
    QList<SubTask> subtasks;
    bool reminderEnabled = false;
    int reminderMinutes = 0;
    QString newSubtaskTitle;
    bool addSubtaskFocused = false;
    QStringList assigneeIds;
    QMap<QString, QString> assigneeNames;

    Timestamp dueTime() const { return m_dueTime; }
    // The user picked a time: from now on Save writes this one.
    void setDueTime(Timestamp time);
    int dueHour() const;
    int dueMinute() const;
    // The toggles with their hooks.
    void setHasDueDate(bool on);
    void setHasDueTime(bool on);

    bool notificationsEnabled() const;
    Timestamp now() const;
    bool isSaveEnabled() const;

    // Derived at every call from the fields and the store's projects.
    std::optional<Project> selectedProject() const;
    QList<TaskLinkDetector::Link> links() const;
    bool showsLinkSection() const { return !links().isEmpty(); }
    bool showsReminderSection() const;
    bool showsAssigneeSection() const;
    bool showsKanbanSection() const;
    bool showsWeekdays() const { return hasRecurring && recurringFrequency == RecurringFrequency::weekly; }
    QStringList kanbanColumnChoices() const;
    QString intervalLabel() const;
    QString intervalText() const;
    const QList<Project>& projects() const;

    // Weekdays: 1 = Monday ... 7 = Sunday.
    void toggleWeekday(int day);
    bool isWeekdayChosen(int day) const { return recurringDaysOfWeek.contains(day); }

    // Checklist edits, by row.
    void addSubtask();
    void toggleSubtask(int row);
    void setSubtaskTitle(int row, const QString& text);
    // Removes every item that shares the row's id.
    void deleteSubtask(int row);

signals:
    // Any field changed; the sheet redraws what depends on it.
    void changed();
    // The add-item field should hold the keyboard focus.
    void addSubtaskFocusRequested();

private:
    void applyFormFields(MKTask& out) const;
    // The opened task with the form's fields on it.
    MKTask formTask() const;
    std::optional<QString> savedDueTime() const;

    TaskEditorStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    const MKTask m_task;
    const bool m_isNewTask;
    Calendar m_calendar;
    Timestamp m_dueTime;
    // The stored time text when it read as no time of day; written back
    // unchanged until the user picks a time.
    std::optional<QString> m_unreadDueTime;
    bool m_loaded = false;
    // What a save right after loading would write: the fields a save finds
    // changed from this are this user's edits.
    std::optional<MKTask> m_asLoaded;
};

} // namespace mk
