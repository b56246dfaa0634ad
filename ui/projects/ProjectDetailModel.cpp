/*
 * Turns the store's tasks into the ordered entries drawn for one project or for the Inbox. Store
 * signals request one deferred pass ending in takeStoreChanges(), while setters that affect the
 * list call refresh() at once. refresh() runs rebuild(), which fills m_pool, m_active and
 * m_completed, then buildEntries(), and emits changed() only if the entries differ. Readers of
 * those lists go through current(), which first takes any waiting store changes. m_active and
 * m_completed point into m_pool, so they are valid only until it is replaced.
 */
#include "ui/projects/ProjectDetailModel.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/components/AssignIfChanged.h"
#include "ui/components/ProjectChoiceName.h"
#include "ui/projects/ProjectsStore.h"

#include <utility>

namespace mk {

const QString ProjectDetailModel::kEmptyKey = QStringLiteral("empty");
const QString ProjectDetailModel::kCompletedToggleKey = QStringLiteral("completedToggle");
const QString ProjectDetailModel::kSpacerKey = QStringLiteral("spacer");
// An inbox id is appended to each of these prefixes, so id "abc" gives "inboxHeader:abc" and
// "inboxCompleted:abc", keeping the pieces of one inbox apart.
const QString ProjectDetailModel::kInboxHeaderPrefix = QStringLiteral("inboxHeader:");
const QString ProjectDetailModel::kInboxEmptyPrefix = QStringLiteral("inboxEmpty:");
const QString ProjectDetailModel::kInboxCompletedPrefix = QStringLiteral("inboxCompleted:");

namespace {

QList<MKTask> values(const QList<const MKTask*>& refs)
{
    QList<MKTask> out;
    out.reserve(refs.size());
    for (const MKTask* t : refs)
        out.append(*t);
    return out;
}

// The pointers refer to the caller's list, which must outlive them and stay unmodified.
QList<const MKTask*> refsOf(const QList<MKTask>& tasks, bool completed)
{
    QList<const MKTask*> out;
    for (const MKTask& t : tasks)
        if (t.isCompleted == completed)
            out.append(&t);
    return out;
}

} // namespace

ProjectDetailModel::ProjectDetailModel(FirestoreService& store, Settings& settings, const Clock& clock,
                                       std::optional<QString> projectId, QObject* parent)
    : QObject(parent),
      m_store(*new FirestoreProjectsStore(store, this)),
      m_settings(settings),
      m_clock(clock),
      m_projectId(std::move(projectId))
{
    // These signals need only a recomputed list. The group below also sets m_projectsChanged,
    // because the project itself may have changed or gone.
    for (auto signal :
         {&ProjectsStore::tasksChanged, &ProjectsStore::sharedProjectTasksChanged, &ProjectsStore::friendsChanged})
        connect(&m_store, signal, this, [this] { m_storeTurn.request(); });
    for (auto signal : {&ProjectsStore::projectsChanged, &ProjectsStore::tasksWholeChanged})
        connect(&m_store, signal, this, [this] {
            m_projectsChanged = true;
            m_storeTurn.request();
        });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // The setting can be changed from elsewhere too, so the list reacts to the signal and not
        // to setShowNoDate().
        if (key == kShowNoDateKey) {
            emit stateChanged();
            refresh();
        }
    });
    rebuild();
}

// ---- lists ----

std::optional<Project> ProjectDetailModel::project() const
{
    // The Inbox and a project absent from the store both give nullopt; callers that must tell them
    // apart check m_projectId as well.
    if (!m_projectId)
        return std::nullopt;
    for (const Project& p : m_store.projects())
        if (p.id == *m_projectId)
            return p;
    return std::nullopt;
}

QList<MKTask> ProjectDetailModel::activeTasks() const
{
    return values(current().m_active);
}

QList<MKTask> ProjectDetailModel::completedTasks() const
{
    return values(current().m_completed);
}

QList<Project> ProjectDetailModel::visibleSharedInboxes() const
{
    QList<Project> out;
    for (const Project& p : m_store.sharedInboxProjects())
        if (!p.hideFromToday)
            out.append(p);
    ProjectOrders::byName(out);
    return out;
}

QString ProjectDetailModel::friendNameForInbox(const Project& inbox) const
{
    return sharedInboxFriendName(inbox, m_accountUid, m_store.friends());
}

QList<MKTask> ProjectDetailModel::sharedInboxActiveTasks(const QString& inboxId) const
{
    // The local copy keeps the tasks alive while the pointers are sorted; values() copies them out
    // before it goes. An unknown inbox id yields an empty list.
    const QList<MKTask> tasks = m_store.sharedProjectTasks().value(inboxId);
    QList<const MKTask*> open = refsOf(tasks, false);
    ProjectOrders::byCreation(open);
    return values(open);
}

QList<MKTask> ProjectDetailModel::sharedInboxCompletedTasks(const QString& inboxId) const
{
    const QList<MKTask> tasks = m_store.sharedProjectTasks().value(inboxId);
    QList<const MKTask*> done = refsOf(tasks, true);
    ProjectOrders::byCompletion(done, m_clock.now());
    return values(done);
}

bool ProjectDetailModel::isLoading() const
{
    // Part of a project whose tasks are still on their way to or from its
    // shared tree is not the project: it is shown as loading until whole.
    // Before the first tasks nothing is known of any list either.
    if (!m_store.hasLoadedInitialData())
        return true;
    return m_store.tasksMovingIn(m_projectId);
}

void ProjectDetailModel::rebuild()
{
    // The pointer lists are emptied before m_pool is replaced, as they would otherwise dangle.
    // While loading, all three stay empty, so there is no task to act on.
    m_active.clear();
    m_completed.clear();
    if (isLoading()) {
        m_pool.clear();
        return;
    }
    m_pool = m_store.tasksForProject(m_projectId);
    // Only the Inbox without a project record hides undated tasks.
    const bool dropUndated = isInbox() && !showNoDate();
    // Iterating as const avoids a detach, which would copy every task if the list still shares its
    // storage.
    for (const MKTask& t : std::as_const(m_pool)) {
        // Completed tasks are set aside before the filters, so a filter for high priority still
        // leaves a completed low one in m_completed.
        if (t.isCompleted) {
            m_completed.append(&t);
            continue;
        }
        if (dropUndated && !t.dueDate)
            continue;
        if (m_priorityFilter && t.priority != m_priorityFilter)
            continue;
        m_active.append(&t);
    }
    ProjectOrders::sort(m_active, m_sortMode, m_collation);
    ProjectOrders::byCompletion(m_completed, m_clock.now());
    // The bound grows with the pool: 36 tasks give 4 * (36 + 64) = 400.
    m_collation.trim(4 * (m_pool.size() + 64));
}

void ProjectDetailModel::refresh()
{
    rebuild();
    QList<TaskListEntry> next = buildEntries();
    if (next == m_entries)
        return;
    m_entries = std::move(next);
    emit changed();
}

void ProjectDetailModel::takeStoreChanges()
{
    // The flag is cleared before the handler runs, so a project signal arriving meanwhile is kept
    // for the next pass. onProjectsChanged() does its own refresh, so one branch is enough.
    if (std::exchange(m_projectsChanged, false))
        onProjectsChanged();
    else
        refresh();
}

void ProjectDetailModel::onProjectsChanged()
{
    // For a project that has gone, neither the lists nor the entries are touched and only
    // projectGone is sent. The Inbox has no id and never takes this path.
    if (m_projectId && !project()) {
        emit projectGone();
        return;
    }
    emit stateChanged();
    refresh();
}

QList<TaskListEntry> ProjectDetailModel::buildEntries() const
{
    QList<TaskListEntry> out;
    out.reserve(m_active.size() + (m_showCompleted ? m_completed.size() : 0) + 4);
    if (isLoading()) {
        out.append(TaskListEntry::piece(TaskListEntry::Kind::loading, QStringLiteral("loading")));
        out.append(TaskListEntry::spacer(kSpacerKey, 100));
        return out;
    }
    const QList<Project> inboxes = isInbox() ? visibleSharedInboxes() : QList<Project>();
    // In selection mode this list's own tasks become custom entries. Shared inbox tasks below stay
    // plain rows, since the bulk actions look only at this list's tasks.
    const auto ownRow = [this](const MKTask& t) {
        return TaskListEntry{m_isSelecting ? TaskListEntry::Kind::custom : TaskListEntry::Kind::row,
                             t.id,
                             t,
                             false,
                             {},
                             TaskListEntry::HeaderStyle::day,
                             0};
    };
    // m_active is already filtered, so a filter that matches no open task also leads here when
    // nothing is completed and no shared inbox is visible.
    if (m_active.isEmpty() && m_completed.isEmpty() && inboxes.isEmpty()) {
        out.append(TaskListEntry::piece(TaskListEntry::Kind::zeroScreen, kEmptyKey));
    } else {
        for (const MKTask* t : m_active)
            out.append(ownRow(*t));
        if (!m_completed.isEmpty()) {
            TaskListEntry toggle = TaskListEntry::piece(TaskListEntry::Kind::custom, kCompletedToggleKey);
            // Records count and state in the entry, for example "3:closed". While the completed
            // rows are folded away, this text is where a new count shows up.
            toggle.text = QString::number(m_completed.size()) +
                          (m_showCompleted ? QStringLiteral(":open") : QStringLiteral(":closed"));
            out.append(toggle);
            if (m_showCompleted)
                for (const MKTask* t : m_completed)
                    out.append(ownRow(*t));
        }
        for (const Project& inbox : inboxes) {
            const QList<MKTask> open = sharedInboxActiveTasks(inbox.id);
            const QList<MKTask> done = sharedInboxCompletedTasks(inbox.id);
            const bool collapsed = isInboxCollapsed(inbox.id);
            TaskListEntry header = TaskListEntry::piece(TaskListEntry::Kind::custom, kInboxHeaderPrefix + inbox.id);
            // Packs name, open count, done count and collapsed flag into one string, split by the
            // control character U+001F, which is unlikely in a name. Two open and five done in a
            // collapsed inbox end in 2, 5, 1.
            header.text = QStringList{friendNameForInbox(inbox), QString::number(open.size()),
                                      QString::number(done.size()), QString::number(int(collapsed))}
                              .join(QChar(0x1f));
            out.append(header);
            if (collapsed)
                continue;
            if (open.isEmpty() && done.isEmpty()) {
                out.append(TaskListEntry::piece(TaskListEntry::Kind::custom, kInboxEmptyPrefix + inbox.id));
                continue;
            }
            for (const MKTask& t : open)
                out.append(TaskListEntry::row(t, false));
            if (!done.isEmpty()) {
                const bool shown = isInboxCompletedShown(inbox.id);
                TaskListEntry toggle = TaskListEntry::piece(TaskListEntry::Kind::custom,
                                                            kInboxCompletedPrefix + inbox.id);
                toggle.text = QString::number(done.size()) +
                              (shown ? QStringLiteral(":open") : QStringLiteral(":closed"));
                out.append(toggle);
                if (shown)
                    for (const MKTask& t : done)
                        out.append(TaskListEntry::row(t, false));
            }
        }
    }
    // Selection mode leaves 20 more units of room at the end of the list.
    out.append(TaskListEntry::spacer(kSpacerKey, m_isSelecting ? 120 : 100));
    return out;
}

// ---- state ----

void ProjectDetailModel::setSortMode(TaskSortMode mode)
{
    if (!assignIfChanged(m_sortMode, mode))
        return;
    emit stateChanged();
    refresh();
}

void ProjectDetailModel::setPriorityFilter(std::optional<TaskPriority> priority)
{
    if (!assignIfChanged(m_priorityFilter, priority))
        return;
    emit stateChanged();
    refresh();
}

void ProjectDetailModel::pressPriorityChip(std::optional<TaskPriority> priority)
{
    // With high active, pressing high gives no filter and pressing low gives low; "All" passes
    // nullopt and so gives no filter in either case.
    setPriorityFilter(priority && m_priorityFilter == priority ? std::nullopt : priority);
}

void ProjectDetailModel::clearFilters()
{
    // Both fields are set directly so that the list is rebuilt once; calling the two setters could
    // rebuild it twice.
    m_priorityFilter.reset();
    m_sortMode = TaskSortMode::manual;
    emit stateChanged();
    refresh();
}

void ProjectDetailModel::setShowFilterBar(bool show)
{
    if (!assignIfChanged(m_showFilterBar, show))
        return;
    emit stateChanged();
}

void ProjectDetailModel::setShowCompleted(bool show)
{
    // Only the entries depend on this flag, so stateChanged is not sent. With no completed tasks
    // the entries stay equal and changed() is not sent either.
    if (!assignIfChanged(m_showCompleted, show))
        return;
    refresh();
}

bool ProjectDetailModel::showNoDate() const
{
    return m_settings.get(kShowNoDateKey);
}

void ProjectDetailModel::setShowNoDate(bool show)
{
    // Only writes the setting; the handler connected in the constructor refreshes the list when
    // the change is announced.
    m_settings.set(kShowNoDateKey, show);
}

void ProjectDetailModel::setViewMode(ProjectViewMode mode)
{
    if (!assignIfChanged(m_viewMode, mode))
        return;
    emit stateChanged();
}

void ProjectDetailModel::adoptDefaultView()
{
    // Without a project, as in the Inbox, the current view mode stays.
    if (const std::optional<Project> p = project())
        setViewMode(p->defaultView);
}

void ProjectDetailModel::setAccountUid(std::optional<QString> uid)
{
    if (!assignIfChanged(m_accountUid, std::move(uid)))
        return;
    // Friend names in the shared inbox headers are worked out from this uid, so the entries may
    // change with it.
    refresh();
}

void ProjectDetailModel::toggleInboxCollapsed(const QString& inboxId)
{
    // remove() reports whether the id was present, which makes this a toggle. An id not in the set
    // means an expanded inbox, the starting state.
    if (!m_collapsedInboxIds.remove(inboxId))
        m_collapsedInboxIds.insert(inboxId);
    refresh();
}

void ProjectDetailModel::toggleInboxCompleted(const QString& inboxId)
{
    if (!m_showSharedCompleted.remove(inboxId))
        m_showSharedCompleted.insert(inboxId);
    refresh();
}

// ---- selection ----

void ProjectDetailModel::setSelecting(bool selecting)
{
    // The selection is dropped on entering and on leaving, even if the mode stays the same. The
    // list is refreshed only on a real switch, because row kinds and the end spacer depend on the
    // mode.
    m_selected.clear();
    if (selecting != m_isSelecting) {
        m_isSelecting = selecting;
        refresh();
    }
    emit selectionChanged();
}

void ProjectDetailModel::toggleSelected(const QString& taskId)
{
    // Selection is not part of the entries, so no refresh is needed and selectionChanged alone
    // tells the screen.
    if (!m_selected.remove(taskId))
        m_selected.insert(taskId);
    emit selectionChanged();
}

// ---- actions ----

void ProjectDetailModel::toggleCompletion(const MKTask& task)
{
    if (task.isCompleted)
        m_store.uncompleteTask(task);
    else
        m_store.completeTaskWithUndo(task);
}

QList<MKTask> ProjectDetailModel::selectedOfThisList(bool openOnly) const
{
    QList<MKTask> out;
    // Reads the store's list, not m_active, so a selected task hidden by a filter still counts,
    // while an id that has left the project drops out.
    for (const MKTask& t : m_store.tasksForProject(m_projectId))
        if (m_selected.contains(t.id) && !(openOnly && t.isCompleted))
            out.append(t);
    return out;
}

void ProjectDetailModel::bulkComplete()
{
    // The tasks must be gathered before setSelecting(false), which empties m_selected. Tasks
    // already completed are left out, so they are not completed twice.
    const QList<MKTask> chosen = selectedOfThisList(true);
    if (!chosen.isEmpty())
        m_store.completeTasksWithUndo(chosen);
    setSelecting(false);
}

void ProjectDetailModel::bulkDelete()
{
    // Unlike completion, this includes selected tasks that are already completed.
    m_store.bulkDeleteWithUndo(selectedOfThisList(false));
    setSelecting(false);
}

} // namespace mk
