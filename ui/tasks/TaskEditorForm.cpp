/*
 * Turns a task into editable form fields and the fields back into a task for the store. Loading
 * copies the opened task into the fields and then takes a snapshot of what an untouched save would
 * produce. Saving builds the task from the fields again and, for an existing task, uses that
 * snapshot to lay the user's own edits over the store's current copy. Duplicating shares the same
 * field conversion but skips the merge. loadTask must therefore run before any edit, since it
 * overwrites the fields and sets the baseline.
 */
#include "ui/tasks/TaskEditorForm.h"

#include "models/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "ui/tasks/EditorSaveMerge.h"
#include "ui/tasks/TaskEditorStore.h"

#include <algorithm>

namespace mk {

namespace {

const QString kTodo = QStringLiteral("todo");
const QString kDone = QStringLiteral("done");

// "HH:mm" as stored: the integer pieces between colons, empty pieces and
// others skipped. Only two numbers that make a time of day count.
std::optional<std::pair<int, int>> parseDueTime(const QString& text)
{
    QList<qint64> numbers;
    // "14:30" gives 14 and 30. "14:30:00" yields three numbers and fails the count below, while
    // "24:00" passes the count and fails the hour range.
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (const auto n = TextUtil::parseInteger(piece))
            numbers.append(*n);
    if (numbers.size() != 2)
        return std::nullopt;
    // The range is checked on the 64-bit values, before the narrowing to int, so a huge number
    // cannot wrap into a valid hour.
    if (numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
        return std::nullopt;
    return std::pair{int(numbers[0]), int(numbers[1])};
}

} // namespace

const QList<int>& TaskEditorForm::reminderChoices()
{
    static const QList<int> choices{0, 5, 15, 30, 60};
    return choices;
}

QString TaskEditorForm::reminderLabel(int minutes)
{
    // Zero and sixty have their own wording; any other offset is spelled out in minutes, so 15
    // reads "15 minutes before".
    switch (minutes) {
    case 0: return QStringLiteral("At time of event");
    case 60: return QStringLiteral("1 hour before");
    default: return QString::number(minutes) + QStringLiteral(" minutes before");
    }
}

QString TaskEditorForm::columnLabel(const QString& key)
{
    if (key == kTodo)
        return QStringLiteral("To Do");
    if (key == QLatin1String("inProgress"))
        return QStringLiteral("In Progress");
    if (key == kDone)
        return QStringLiteral("Done");
    // A key other than the three built-in ones is shown as it stands.
    return key;
}

QString TaskEditorForm::weekdayLabel(int day)
{
    static const char* const labels[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Days count from 1 and the array from 0: day 7 reads index 6, "Sun". Anything outside 1 to 7
    // gives an empty string instead of reading past the array.
    return day >= 1 && day <= 7 ? QString::fromLatin1(labels[day - 1]) : QString();
}

// The store adapter is made a child of this form, so Qt deletes it with the form and the reference
// stays valid until then. The dates start at the present moment as placeholders until loadTask
// fills them.
TaskEditorForm::TaskEditorForm(FirestoreService& store, Settings& settings, const Clock& clock, MKTask task,
                               bool isNewTask, QObject* parent)
    : QObject(parent),
      dueDate(clock.now()),
      recurringEndDate(clock.now()),
      m_store(*new FirestoreTaskEditorStore(store, this)),
      m_settings(settings),
      m_clock(clock),
      m_task(std::move(task)),
      m_isNewTask(isNewTask),
      m_dueTime(clock.now())
{
}

void TaskEditorForm::loadTask()
{
    if (m_loaded)
        return;
    // Set before changed() is emitted at the end, so a slot that calls loadTask again returns at
    // once instead of loading over the fields.
    m_loaded = true;
    const MKTask& t = m_task;
    // One clock reading serves every fallback below, so defaulted dates and times agree with each
    // other.
    const Timestamp now = m_clock.now();
    title = t.title;
    notes = t.notes.value_or(QString());
    hasDueDate = t.dueDate.has_value();
    dueDate = t.dueDate.value_or(now);
    hasDueTime = t.dueTime.has_value();
    if (t.dueTime) {
        if (const auto hm = parseDueTime(*t.dueTime)) {
            const DateFields today = m_calendar.fields(now);
            // The stored hour and minute are placed on today's date, because the time is held as a
            // full timestamp. That date carries no meaning: saving reads back just the hour and
            // minute.
            m_dueTime = m_calendar.date({today.year, today.month, today.day, hm->first, hm->second, 0}).value_or(now);
        } else {
            // The text is kept aside while hasDueTime stays on, so a save from an untouched form
            // writes it back instead of the placeholder time.
            m_unreadDueTime = *t.dueTime;
        }
    }
    selectedProjectId = t.projectId;
    selectedPriority = t.priority;
    hasRecurring = t.recurringRule.has_value();
    recurringFrequency = t.recurringRule ? t.recurringRule->frequency : RecurringFrequency::daily;
    // As stored, even beyond what the stepper offers: a save from here must
    // not shorten a rule typed elsewhere ("every 120 days").
    recurringInterval = t.recurringRule ? t.recurringRule->interval : 1;
    recurringDaysOfWeek = t.recurringRule ? t.recurringRule->daysOfWeek.value_or(QList<qint64>{}) : QList<qint64>{};
    hasRecurringEndDate = t.recurringRule && t.recurringRule->endDate.has_value();
    recurringEndDate = hasRecurringEndDate ? *t.recurringRule->endDate : now;
    kanbanColumn = t.kanbanColumn.value_or(kTodo);
    subtasks = t.subtasks.value_or(QList<SubTask>{});
    assigneeIds = t.assigneeIds.value_or(QStringList{});
    assigneeNames = t.assigneeNames.value_or(QMap<QString, QString>{});
    // The stored value has three states. None means no choice was made: the reminder is on at
    // offset 0 if the task has a due time and notifications are enabled. A negative value means
    // switched off, and 0 or more is the offset, so 15 loads as on with 15 minutes.
    if (!t.reminderMinutes) {
        reminderEnabled = t.dueTime.has_value() && notificationsEnabled();
        reminderMinutes = 0;
    } else {
        reminderEnabled = *t.reminderMinutes >= 0;
        reminderMinutes = *t.reminderMinutes >= 0 ? int(*t.reminderMinutes) : 0;
    }
    // Must come after every field is set. The snapshot passes through the same conversion as a
    // save, so normalising does not count as an edit: a title stored with trailing spaces is
    // trimmed on both sides and compares equal.
    m_asLoaded = formTask();
    emit changed();
}

bool TaskEditorForm::notificationsEnabled() const
{
    return m_settings.get(settingsKeys::notificationsEnabled);
}

Timestamp TaskEditorForm::now() const
{
    return m_clock.now();
}

bool TaskEditorForm::isSaveEnabled() const
{
    return !TextUtil::trimmedWhitespaces(title).isEmpty();
}

void TaskEditorForm::setDueTime(Timestamp time)
{
    m_dueTime = time;
    // Without this reset savedDueTime would go on returning the unreadable stored text and ignore
    // the time just picked.
    m_unreadDueTime.reset();
    emit changed();
}

int TaskEditorForm::dueHour() const
{
    return m_calendar.fields(m_dueTime).hour;
}
int TaskEditorForm::dueMinute() const
{
    return m_calendar.fields(m_dueTime).minute;
}

void TaskEditorForm::setHasDueDate(bool on)
{
    if (on == hasDueDate)
        return;
    hasDueDate = on;
    // A due time cannot stand without a date, so switching the date off takes the time with it.
    if (!on)
        hasDueTime = false;
    emit changed();
}

void TaskEditorForm::setHasDueTime(bool on)
{
    if (on == hasDueTime)
        return;
    hasDueTime = on;
    if (on) {
        // The reverse of the rule in setHasDueDate: a time needs a date, so today is filled in
        // when there is none. A date already chosen is left alone.
        if (!hasDueDate) {
            hasDueDate = true;
            dueDate = m_clock.now();
        }
        // Switching a time on also switches the reminder on at the event itself, replacing any
        // offset chosen before.
        if (notificationsEnabled()) {
            reminderEnabled = true;
            reminderMinutes = 0;
        }
    }
    emit changed();
}

const QList<Project>& TaskEditorForm::projects() const
{
    return m_store.projects();
}

std::optional<Project> TaskEditorForm::selectedProject() const
{
    if (!selectedProjectId)
        return std::nullopt;
    // An id that matches no project in the store gives none, which also hides the assignee and
    // kanban sections and empties the column choices.
    for (const Project& p : m_store.projects())
        if (p.id == *selectedProjectId)
            return p;
    return std::nullopt;
}

QList<TaskLinkDetector::Link> TaskEditorForm::links() const
{
    return TaskLinkDetector::links(title);
}

bool TaskEditorForm::showsReminderSection() const
{
    return hasDueDate && notificationsEnabled();
}

bool TaskEditorForm::showsAssigneeSection() const
{
    const auto p = selectedProject();
    // Assigning needs someone to choose between, so a shared project with a single member does not
    // show the section.
    return p && p->isShared && p->members && p->members->size() >= 2;
}

bool TaskEditorForm::showsKanbanSection() const
{
    const auto p = selectedProject();
    return p && p->defaultView == ProjectViewMode::kanban;
}

QStringList TaskEditorForm::kanbanColumnChoices() const
{
    const auto p = selectedProject();
    return p ? p->kanbanColumns : QStringList{};
}

QString TaskEditorForm::intervalLabel() const
{
    const bool one = recurringInterval == 1;
    switch (recurringFrequency) {
    case RecurringFrequency::daily: return one ? QStringLiteral("day") : QStringLiteral("days");
    case RecurringFrequency::weekly: return one ? QStringLiteral("week") : QStringLiteral("weeks");
    case RecurringFrequency::monthly: return one ? QStringLiteral("month") : QStringLiteral("months");
    case RecurringFrequency::yearly: return one ? QStringLiteral("year") : QStringLiteral("years");
    }
    return {};
}

QString TaskEditorForm::intervalText() const
{
    // An interval of 1 with daily reads "Every 1 day", and 2 with weekly reads "Every 2 weeks".
    return QStringLiteral("Every %1 %2").arg(recurringInterval).arg(intervalLabel());
}

void TaskEditorForm::toggleWeekday(int day)
{
    // Removal drops every occurrence, so a stored list with a repeated day is cleared in one
    // toggle. Adding sorts afterwards: 3 added to 1 and 5 gives 1, 3, 5.
    if (recurringDaysOfWeek.contains(day)) {
        recurringDaysOfWeek.removeAll(day);
    } else {
        recurringDaysOfWeek.append(day);
        std::sort(recurringDaysOfWeek.begin(), recurringDaysOfWeek.end());
    }
    emit changed();
}

void TaskEditorForm::addSubtask()
{
    const QString text = TextUtil::trimmedWhitespacesAndNewlines(newSubtaskTitle);
    if (!text.isEmpty()) {
        subtasks.append(SubTask{Uuid::randomString(), text, false});
        newSubtaskTitle.clear();
        emit changed();
    }
    // Focus is requested even when the text was blank and nothing was added, so the user can go on
    // typing items.
    addSubtaskFocused = true;
    emit addSubtaskFocusRequested();
}

void TaskEditorForm::toggleSubtask(int row)
{
    if (row < 0 || row >= subtasks.size())
        return;
    subtasks[row].isCompleted = !subtasks[row].isCompleted;
    emit changed();
}

void TaskEditorForm::setSubtaskTitle(int row, const QString& text)
{
    if (row < 0 || row >= subtasks.size())
        return;
    subtasks[row].title = text;
    emit changed();
}

void TaskEditorForm::deleteSubtask(int row)
{
    if (row < 0 || row >= subtasks.size())
        return;
    // The id is copied because the removal shifts and destroys list entries while the predicate
    // still compares against it.
    const QString id = subtasks[row].id;
    subtasks.removeIf([&](const SubTask& s) { return s.id == id; });
    emit changed();
}

std::optional<QString> TaskEditorForm::savedDueTime() const
{
    if (!hasDueDate || !hasDueTime)
        return std::nullopt;
    // Unreadable stored text goes ahead of the placeholder time in m_dueTime, but both toggles
    // must still be on for it to be written.
    if (m_unreadDueTime)
        return m_unreadDueTime;
    // Both parts are padded to two digits, so 9 hours 5 minutes is written as "09:05".
    return QString::asprintf("%02d:%02d", dueHour(), dueMinute());
}

void TaskEditorForm::applyFormFields(MKTask& out) const
{
    // Here and for the lists below, empty is written as none, mirroring loadTask, which reads none
    // as empty.
    out.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    out.dueDate = hasDueDate ? std::optional<Timestamp>(dueDate) : std::nullopt;
    out.dueTime = savedDueTime();
    out.projectId = selectedProjectId;
    out.priority = selectedPriority;
    if (hasRecurring) {
        RecurringRule rule;
        rule.frequency = recurringFrequency;
        rule.interval = recurringInterval;
        // Chosen weekdays stay in the form when the frequency changes, but they enter the rule for
        // weekly alone.
        if (recurringFrequency == RecurringFrequency::weekly && !recurringDaysOfWeek.isEmpty())
            rule.daysOfWeek = recurringDaysOfWeek;
        if (hasRecurringEndDate)
            rule.endDate = recurringEndDate;
        out.recurringRule = rule;
    } else {
        out.recurringRule.reset();
    }
    // A column has meaning within a project, so a task without one is written without a column,
    // whatever the form holds.
    out.kanbanColumn = selectedProjectId ? std::optional<QString>(kanbanColumn) : std::nullopt;
    out.subtasks = subtasks.isEmpty() ? std::nullopt : std::optional<QList<SubTask>>(subtasks);
    out.assigneeIds = assigneeIds.isEmpty() ? std::nullopt : std::optional<QStringList>(assigneeIds);
    out.assigneeNames = assigneeNames.isEmpty() ? std::nullopt : std::optional<QMap<QString, QString>>(assigneeNames);
}

MKTask TaskEditorForm::formTask() const
{
    // Starting from the opened task carries along everything the form has no field for, such as
    // the id and the completion details.
    MKTask out = m_task;
    out.title = TextUtil::trimmedWhitespaces(title);
    applyFormFields(out);
    // Off is written as -1, not as none, because loadTask would read none as "no choice made" and
    // could switch the reminder on again.
    out.reminderMinutes = reminderEnabled ? qint64(reminderMinutes) : qint64(-1);
    return out;
}

MKTask TaskEditorForm::savedTask() const
{
    // If the store holds no such task, or the form was never loaded, this task goes out whole
    // without a merge.
    MKTask out = formTask();
    // Another member (or device) may have changed the task since it was
    // opened: only what was changed here goes over the store's copy.
    if (!m_isNewTask && m_asLoaded)
        if (std::optional<MKTask> current = m_store.currentTask(m_task.id)) {
            takeEditedFields(*m_asLoaded, out, *current);
            out = std::move(*current);
        }
    // Stamped after the merge, which would otherwise leave the timestamp from the store's copy in
    // place.
    out.updatedAt = m_clock.now();
    return out;
}

MKTask TaskEditorForm::duplicatedTask() const
{
    MKTask out = m_task;
    // A fresh id makes the copy a separate task; with the old one it would collide with the
    // original.
    out.id = Uuid::randomString();
    out.title = title;
    applyFormFields(out);
    // The copy is open: nothing of the original's completion comes along, as
    // when the store reopens a task.
    if (out.kanbanColumn == kDone)
        out.kanbanColumn = kTodo;
    out.isCompleted = false;
    out.completedAt.reset();
    out.completedBy.reset();
    out.completedByName.reset();
    out.createdAt = m_clock.now();
    // Copied from createdAt instead of reading the clock again, so a new copy has two identical
    // stamps.
    out.updatedAt = out.createdAt;
    return out;
}

void TaskEditorForm::saveTask()
{
    if (m_isNewTask)
        m_store.addTask(savedTask());
    else
        m_store.updateTask(savedTask());
}

void TaskEditorForm::duplicateTask()
{
    // The copy includes edits not yet saved, while the original in the store stays as it was.
    m_store.addTask(duplicatedTask());
}

void TaskEditorForm::deleteTask()
{
    // A task the user never saved is simply discarded: it must not turn up
    // in Recently Deleted.
    if (m_isNewTask)
        return;
    m_store.deleteTask(m_task);
}

} // namespace mk
