/*
 * Keeps the history and trash lists derived from the store, and rebuilds them lazily. A store
 * signal, a new mode or filter, or the turn of the local day marks the caches stale; the next
 * reader of a list then runs recompute, and groupedByDate builds the groups on top of that. Store
 * signals are announced once per event loop turn, while the model's own changes are announced at
 * once. Restores and deletions go straight to the store, and the lists follow when its signals
 * come back.
 */
#include "ui/calendar/HistoryModel.h"

#include "platform/DateFormat.h"
#include "platform/TextUtil.h"
#include "ui/calendar/HistoryStore.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace mk {

namespace {

// A record back from the trash: no deletion marks, and changed now.
template <typename Record>
Record undeleted(Record record, const Clock& clock)
{
    // The record is a by-value copy, so the caller's own keeps its deletion marks; nothing is
    // restored until the result is handed to the store.
    record.isDeleted = false;
    record.deletedAt.reset();
    record.updatedAt = clock.now();
    return record;
}

} // namespace

HistoryModel::HistoryModel(HistoryStore& store, const Clock& clock, Calendar calendar, std::optional<QString> fixedMode,
                           QObject* parent)
    : QObject(parent),
      m_store(store),
      m_clock(clock),
      m_calendar(std::move(calendar)),
      m_fixedMode(std::move(fixedMode)),
      m_viewMode(m_fixedMode.value_or(kCompleted))
{
    // The signals share one type, a member function without arguments, which is what lets a plain
    // list of pointers drive the connections.
    for (auto signal : {&HistoryStore::tasksChanged, &HistoryStore::sharedProjectTasksChanged,
                        &HistoryStore::deletedTasksChanged, &HistoryStore::projectsChanged,
                        &HistoryStore::deletedProjectsChanged, &HistoryStore::deletedTemplatesChanged})
        connect(&m_store, signal, this, [this] {
            // Marked at once, not with the delayed announcement, so a reader that comes in between
            // already gets fresh lists.
            markStale();
            m_storeTurn.request();
        });

    // "Today" and the other boundaries move when the local day turns.
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, [this] {
        // The tasks are unchanged at midnight, but their labels are not: yesterday's "Today" group
        // has to become "Yesterday".
        invalidate();
        armDayTimer();
    });
    armDayTimer();
}

HistoryModel::~HistoryModel() = default;

void HistoryModel::setViewMode(const QString& mode)
{
    if (m_fixedMode || mode == m_viewMode)
        return;
    m_viewMode = mode;
    invalidate();
}

void HistoryModel::setSelectedProjectId(const std::optional<QString>& projectId)
{
    if (projectId == m_selectedProjectId)
        return;
    m_selectedProjectId = projectId;
    invalidate();
}

QList<Project> HistoryModel::displayProjects() const
{
    QList<Project> shown;
    for (const Project& p : m_store.projects())
        if (!p.isSharedInbox && !p.isPersonalInbox)
            shown.append(p);
    return shown;
}

const QList<MKTask>& HistoryModel::baseTasks() const
{
    // Readers get a reference to the cache, and a later rebuild overwrites the list behind it.
    // Copy it before doing anything that may change the store.
    recompute();
    return m_baseTasks;
}

const QList<MKTask>& HistoryModel::filteredTasks() const
{
    recompute();
    return m_filteredTasks;
}

const QList<HistoryGroup>& HistoryModel::groupedByDate() const
{
    recompute();
    // Groups have their own flag, so a caller that needs just the flat list or a count doesn't pay
    // for sorting and labelling.
    if (m_groupsDirty) {
        m_groups = groupTasks(m_filteredTasks);
        m_groupsDirty = false;
    }
    return m_groups;
}

Timestamp HistoryModel::historyDate(const MKTask& task) const
{
    // A task without the stamp for the current mode falls back to its last update, so it still
    // gets a place in the order.
    const std::optional<Timestamp>& stamp = m_viewMode == kDeleted ? task.deletedAt : task.completedAt;
    return stamp.value_or(task.updatedAt);
}

qint64 HistoryModel::trashCount() const
{
    // The project filter narrows the tasks alone. The filtered list follows the view mode, so this
    // sum describes the trash only while the mode is "deleted".
    return filteredTasks().size() + m_store.deletedProjects().size() + m_store.deletedTemplates().size();
}

QString HistoryModel::emptyTrashMessage(qint64 count)
{
    return QStringLiteral("Permanently delete ") +
           TextUtil::counted(count, QStringLiteral("item"), QStringLiteral("items")) +
           QStringLiteral("? This cannot be undone.");
}

HistoryModel::Content HistoryModel::content() const
{
    if (m_viewMode == kCompleted)
        return filteredTasks().isEmpty() ? Content::completedEmpty : Content::list;
    // With a chip that matches no deleted task but one deleted project, the count is 1 and the
    // list stays up.
    if (m_viewMode == kDeleted)
        return trashCount() == 0 ? Content::trashEmpty : Content::list;
    return Content::list;
}

QString HistoryModel::pinnedTitle() const
{
    return m_viewMode == kDeleted ? QStringLiteral("Trash") : QStringLiteral("Completed");
}

void HistoryModel::reopen(const MKTask& task)
{
    m_store.uncompleteTask(task);
}

void HistoryModel::restoreProject(const Project& project)
{
    m_store.updateProject(undeleted(project, m_clock));
}

void HistoryModel::restoreTemplate(const TaskTemplate& t)
{
    // The store clears the deletion marks and stamps the time itself.
    m_store.restoreTemplate(t);
}

void HistoryModel::restoreTask(const MKTask& task)
{
    m_store.updateTask(undeleted(task, m_clock));
}

void HistoryModel::emptyTrash()
{
    // Copies: each deletion may replace the published lists under us.
    const QList<MKTask> tasks = filteredTasks();
    const QList<Project> projects = m_store.deletedProjects();
    const QList<TaskTemplate> templates = m_store.deletedTemplates();
    for (const MKTask& task : tasks)
        m_store.permanentlyDeleteTask(task);
    for (const Project& project : projects)
        m_store.permanentlyDeleteProject(project);
    for (const TaskTemplate& t : templates)
        m_store.deleteTemplate(t);
}

void HistoryModel::setTakingPermissionErrors(bool taking)
{
    // Repeating the current value must not connect again, or each refusal would be raised twice.
    if (taking == m_takingErrors)
        return;
    m_takingErrors = taking;
    if (taking)
        m_errorConnection = connect(&m_store, &HistoryStore::permissionErrorChanged, this,
                                    &HistoryModel::takePermissionError);
    else
        disconnect(m_errorConnection);
}

void HistoryModel::takePermissionError()
{
    const std::optional<QString> sentence = m_store.permissionError();
    // The signal carries no text, so the sentence is read back from the store; when it is absent
    // there is nothing to raise.
    if (!sentence)
        return;
    // Kept here because the store's copy is cleared below, while permissionErrorText still has to
    // return the last sentence.
    m_permissionErrorText = *sentence;
    emit permissionErrorRaised(m_permissionErrorText);
    m_store.clearPermissionError();
}

void HistoryModel::markStale()
{
    m_dirty = true;
    m_groupsDirty = true;
}

void HistoryModel::invalidate()
{
    markStale();
    // Announced now: what a store signal still waiting would say.
    m_storeTurn.cancel();
    emit changed();
}

void HistoryModel::recompute() const
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // New filtered tasks make the old groups wrong, so both caches go stale together.
    m_groupsDirty = true;
    if (m_viewMode == kCompleted) {
        m_baseTasks.clear();
        for (const MKTask& task : m_store.allTasksIncludingShared())
            if (task.isCompleted && !task.isDeleted)
                m_baseTasks.append(task);
    } else if (m_viewMode == kDeleted) {
        // The store's deleted list is taken as it is, whereas the completed list above is picked
        // out of all tasks.
        m_baseTasks = m_store.deletedTasks();
    } else {
        // A mode that is neither of the two known ones gives empty lists.
        m_baseTasks.clear();
    }

    if (!m_selectedProjectId) {
        m_filteredTasks = m_baseTasks;
        return;
    }
    m_filteredTasks.clear();
    const QString& wanted = *m_selectedProjectId;
    for (const MKTask& task : m_baseTasks) {
        // The empty id is the Inbox: tasks without a project. A task whose
        // project id is present but empty matches no chip.
        const bool passes = wanted.isEmpty() ? !task.projectId.has_value()
                                             : task.projectId.has_value() && *task.projectId == wanted;
        if (passes)
            m_filteredTasks.append(task);
    }
}

QList<HistoryGroup> HistoryModel::groupTasks(const QList<MKTask>& tasks) const
{
    // Newest first; equal dates keep the filtered order.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(tasks.size()));
    // Sorting pairs of date and index leaves the tasks in place; they are copied once, into their
    // group.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        order.emplace_back(historyDate(tasks[i]).micros, i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const Timestamp todayStart = m_calendar.startOfDay(m_clock.now());
    const qint64 today = todayStart.micros;
    const qint64 min = std::numeric_limits<qint64>::min();
    // On 15 March the limits are 15 March, 14 March, 8 March and 15 February, each at the start of
    // the day. If the calendar can't work one out, the smallest value stands in, and older tasks
    // all take that label.
    const qint64 yesterday = m_calendar.adding(CalendarUnit::Day, -1, todayStart).value_or(Timestamp{min}).micros;
    const qint64 week = m_calendar.adding(CalendarUnit::Day, -7, todayStart).value_or(Timestamp{min}).micros;
    const qint64 month = m_calendar.adding(CalendarUnit::Month, -1, todayStart).value_or(Timestamp{min}).micros;

    const DateFormat monthYear = DateFormat::withPattern(QStringLiteral("MMMM yyyy"), {}, m_calendar.zoneId());
    QList<HistoryGroup> groups;
    // The month label in use and the start of its month: older months are
    // reached in order, so each label is formatted once.
    qint64 labelMonthStart = std::numeric_limits<qint64>::max();
    QString monthLabel;
    for (const auto& [date, index] : order) {
        QString label;
        if (date >= today)
            label = QStringLiteral("Today");
        else if (date >= yesterday)
            label = QStringLiteral("Yesterday");
        else if (date >= week)
            label = QStringLiteral("This Week");
        else if (date >= month)
            label = QStringLiteral("This Month");
        else {
            // After a task from 10 February the limit is 1 February: one from 3 February reuses
            // the label, and one from 20 January gets a new one.
            if (date < labelMonthStart) {
                const DateFields f = m_calendar.fields(Timestamp{date});
                const auto start = m_calendar.date(DateComponents{.year = f.year, .month = f.month});
                labelMonthStart = start ? start->micros : date;
                monthLabel = monthYear.format(Timestamp{date});
            }
            label = monthLabel;
        }
        // The order is by date, so tasks with the same label are neighbours and comparing with the
        // last group is enough.
        if (groups.isEmpty() || groups.last().label != label)
            groups.append(HistoryGroup{label, {}});
        groups.last().tasks.append(tasks[index]);
    }
    return groups;
}

void HistoryModel::armDayTimer()
{
    const Timestamp now = m_clock.now();
    // Going through the calendar instead of adding 24 hours keeps midnight right on days when the
    // clocks change.
    const auto tomorrow = m_calendar.adding(CalendarUnit::Day, 1, now);
    if (!tomorrow)
        return;
    // Rounded up to whole milliseconds so the timer isn't set short of midnight: 1500 microseconds
    // become 2 ms, where 1 ms would still fall on the old day.
    const qint64 ms = (m_calendar.startOfDay(*tomorrow).micros - now.micros + 999) / 1000;
    // QTimer takes an int of milliseconds, so a wait that is not positive or doesn't fit leaves
    // the timer unarmed.
    if (ms > 0 && ms <= std::numeric_limits<int>::max())
        m_dayTimer.start(int(ms));
}

} // namespace mk
