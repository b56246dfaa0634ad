#include "ui/tasks/AllTasksModel.h"

#include "store/InboxHome.h"

#include "models/PriorityRank.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"
#include "store/LowercaseMatch.h"
#include "ui/components/AssignIfChanged.h"
#include "ui/tasks/AllTasksStore.h"

#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace mk {

const QString AllTasksModel::kCountsKey = QStringLiteral("counts");
const QString AllTasksModel::kCompletedToggleKey = QStringLiteral("completedToggle");
const QString AllTasksModel::kGroupKeyPrefix = QStringLiteral("group:");
const QString AllTasksModel::kSpacerKey = QStringLiteral("spacer");

namespace {

// A stable sort of `list` by `keyOf(task)`, ascending: each task's key is
// read once into a record beside its place, so the sort compares numbers in
// one array instead of reaching into thousands of tasks scattered in memory.
template <typename KeyOf>
void sortByNumber(QList<const MKTask*>& list, KeyOf keyOf)
{
    struct Keyed {
        qint64 key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(list.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < list.size(); ++i) {
        keyed.push_back({keyOf(*list.at(i)), i});
        sorted = sorted && (i == 0 || keyed[size_t(i) - 1].key <= keyed.back().key);
    }
    if (sorted)
        return;
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    QList<const MKTask*> out;
    out.reserve(list.size());
    for (const Keyed& k : keyed)
        out.append(list.at(k.index));
    list = std::move(out);
}

// The days the date filter and the due-date groups compare with.
struct DayBounds {
    Timestamp today;
    Timestamp weekEnd;
};

DayBounds dayBounds(const Calendar& calendar, Timestamp now)
{
    const Timestamp today = calendar.startOfDay(now);
    return {today, calendar.adding(CalendarUnit::Day, 7, today).value_or(today)};
}

// The list's tasks as values, copied on the first call after a refresh only.
const QList<MKTask>& copiedOnce(const QList<const MKTask*>& tasks, std::optional<QList<MKTask>>& copy)
{
    if (!copy) {
        copy.emplace();
        copy->reserve(tasks.size());
        for (const MKTask* t : tasks)
            copy->append(*t);
    }
    return *copy;
}

} // namespace

AllTasksModel::AllTasksModel(FirestoreService& store, Settings& settings, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(*new FirestoreAllTasksStore(store, this)), m_settings(settings), m_clock(clock)
{
    // A change of the task lists also ends the narrowing search (below).
    auto tasksChanged = [this] {
        m_searchPoolValid = false;
        ++m_taskRevision;
        invalidate();
    };
    connect(&m_store, &AllTasksStore::tasksChanged, this, tasksChanged);
    connect(&m_store, &AllTasksStore::sharedProjectTasksChanged, this, tasksChanged);
    connect(&m_store, &AllTasksStore::projectsChanged, this, &AllTasksModel::invalidate);
    connect(&m_store, &AllTasksStore::tasksWholeChanged, this, [this] {
        ++m_taskRevision;
        invalidate();
    });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kSearchQueryKey || key == kSortModeKey || key == kPriorityFilterKey || key == kProjectFilterKey ||
            key == kStatusFilterKey || key == kGroupModeKey) {
            invalidate();
            emit settingsChanged();
        }
    });
}

// ---- settings ----

QString AllTasksModel::searchQuery() const
{
    return m_settings.get(kSearchQueryKey);
}
QString AllTasksModel::sortModeRaw() const
{
    return m_settings.get(kSortModeKey);
}
QString AllTasksModel::priorityFilterRaw() const
{
    return m_settings.get(kPriorityFilterKey);
}
QString AllTasksModel::projectFilterRaw() const
{
    return m_settings.get(kProjectFilterKey);
}
QString AllTasksModel::statusFilterRaw() const
{
    return m_settings.get(kStatusFilterKey);
}
QString AllTasksModel::groupModeRaw() const
{
    return m_settings.get(kGroupModeKey);
}

void AllTasksModel::setSearchQuery(const QString& text)
{
    m_settings.set(kSearchQueryKey, text);
}
void AllTasksModel::setSortModeRaw(const QString& raw)
{
    m_settings.set(kSortModeKey, raw);
}
void AllTasksModel::setPriorityFilterRaw(const QString& raw)
{
    m_settings.set(kPriorityFilterKey, raw);
}
void AllTasksModel::setProjectFilterRaw(const QString& raw)
{
    m_settings.set(kProjectFilterKey, raw);
}
void AllTasksModel::setStatusFilterRaw(const QString& raw)
{
    m_settings.set(kStatusFilterKey, raw);
}
void AllTasksModel::setGroupModeRaw(const QString& raw)
{
    m_settings.set(kGroupModeKey, raw);
}

void AllTasksModel::clearFilters()
{
    setSortModeRaw(QStringLiteral("Default"));
    setPriorityFilterRaw(QString());
    setProjectFilterRaw(kAllProjects);
    setStatusFilterRaw(QString());
}

AllTasksModel::SortMode AllTasksModel::sortMode() const
{
    return fromRawValue<SortMode>(sortModeRaw()).value_or(SortMode::default_);
}

AllTasksModel::GroupMode AllTasksModel::groupMode() const
{
    return fromRawValue<GroupMode>(groupModeRaw()).value_or(GroupMode::flat);
}

std::optional<TaskPriority> AllTasksModel::priorityFilter() const
{
    return fromRawValue<TaskPriority>(priorityFilterRaw());
}

std::optional<AllTasksModel::StatusFilter> AllTasksModel::statusFilter() const
{
    return fromRawValue<StatusFilter>(statusFilterRaw());
}

bool AllTasksModel::hasActiveFilter() const
{
    return priorityFilter() || projectFilterRaw() != kAllProjects || statusFilter() || sortMode() != SortMode::default_;
}

QString AllTasksModel::sortChipText() const
{
    return rawValue(sortMode());
}

QString AllTasksModel::priorityChipText() const
{
    const auto priority = priorityFilter();
    return priority ? priorityName(*priority) : QStringLiteral("Priority");
}

QString AllTasksModel::projectFilterLabel() const
{
    const QString raw = projectFilterRaw();
    if (raw == kAllProjects)
        return QStringLiteral("Project");
    if (raw.isEmpty())
        return QStringLiteral("Inbox");
    for (const Project& p : m_store.projects())
        if (p.id == raw)
            return p.name;
    return QStringLiteral("Project");
}

QString AllTasksModel::statusChipText() const
{
    const auto status = statusFilter();
    return status ? rawValue(*status) : QStringLiteral("Due Date");
}

// ---- view state ----

void AllTasksModel::setShowCompleted(bool on)
{
    if (!assignIfChanged(m_showCompleted, on))
        return;
    invalidate();
}

void AllTasksModel::setShowFilterBar(bool on)
{
    if (!assignIfChanged(m_showFilterBar, on))
        return;
    emit settingsChanged();
}

void AllTasksModel::setSelecting(bool on)
{
    if (!assignIfChanged(m_isSelecting, on))
        return;
    // Rows change kind and the bottom space grows.
    ++m_taskRevision;
    invalidate();
}

void AllTasksModel::startSelecting()
{
    setSelecting(true);
    m_selected.clear();
    emit selectionChanged();
}

void AllTasksModel::finishSelecting()
{
    setSelecting(false);
    m_selected.clear();
    emit selectionChanged();
}

bool AllTasksModel::handleTaskClick(const QString& taskId, Qt::KeyboardModifiers modifiers)
{
    // Ctrl stands where the Mac has Command.
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (!shift && !command && !m_isSelecting)
        return false;
    setSelecting(true);
    if (shift) {
        selectRange(taskId, command);
    } else if (!m_selected.remove(taskId)) {
        m_selected.insert(taskId);
    }
    m_anchor = taskId;
    emit selectionChanged();
    return true;
}

void AllTasksModel::selectRange(const QString& toId, bool adding)
{
    ensureFresh();
    const qsizetype target = visibleIndex(toId);
    if (target < 0)
        return;
    qsizetype anchor = m_anchor ? visibleIndex(*m_anchor) : -1;
    if (anchor < 0)
        anchor = target;
    const qsizetype from = std::min(anchor, target);
    const qsizetype to = std::max(anchor, target);
    if (!adding)
        m_selected.clear();
    m_selected.reserve(m_selected.size() + (to - from + 1));
    for (qsizetype i = from; i <= to; ++i)
        m_selected.insert(visibleTaskIds().at(i));
    emit selectionChanged();
}

// ---- lists ----

bool AllTasksModel::isLoading() const
{
    // A project's tasks on their way between two places are not listed in
    // part: the whole list waits for them.
    return !m_store.tasksWhole();
}

const QList<MKTask>& AllTasksModel::activeTasks() const
{
    ensureFresh();
    return copiedOnce(m_active, m_activeCopy);
}

const QList<MKTask>& AllTasksModel::completedTasks() const
{
    ensureFresh();
    return copiedOnce(m_completed, m_completedCopy);
}

int AllTasksModel::activeCount() const
{
    ensureFresh();
    return int(m_active.size());
}

int AllTasksModel::completedCount() const
{
    ensureFresh();
    return int(m_completed.size());
}

const QList<AllTasksModel::Group>& AllTasksModel::groupedActiveTasks() const
{
    ensureFresh();
    return m_groups;
}

const QStringList& AllTasksModel::visibleTaskIds() const
{
    ensureFresh();
    // Made on the first call after a rebuild: showing the list needs none.
    if (!m_visibleIdsValid) {
        m_visibleIds.clear();
        m_visibleIds.reserve(m_active.size() + (m_showCompleted ? m_completed.size() : 0));
        for (const MKTask* t : m_active)
            m_visibleIds.append(t->id);
        if (m_showCompleted)
            for (const MKTask* t : m_completed)
                m_visibleIds.append(t->id);
        m_visibleIdsValid = true;
    }
    return m_visibleIds;
}

qsizetype AllTasksModel::visibleIndex(const QString& id) const
{
    ensureFresh();
    // Made on the first look-up after a rebuild: most rebuilds never need it.
    if (!m_visibleIndexValid) {
        m_visibleIndex.clear();
        const QStringList& ids = visibleTaskIds();
        m_visibleIndex.reserve(ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i)
            m_visibleIndex.insert(ids[i], i);
        m_visibleIndexValid = true;
    }
    return m_visibleIndex.value(id, -1);
}

const QList<TaskListEntry>& AllTasksModel::entries() const
{
    ensureFresh();
    if (!m_entries) {
        m_entries.emplace();
        m_entries->reserve(m_keys.size());
        for (qsizetype i = 0; i < m_keys.size(); ++i)
            m_entries->append(planned(i));
    }
    return *m_entries;
}

void AllTasksModel::invalidate()
{
    m_dirty = true;
    m_turn.request();
}

void AllTasksModel::refresh()
{
    if (m_dirty)
        recompute();
    emit changed();
}

void AllTasksModel::ensureFresh() const
{
    if (m_dirty)
        const_cast<AllTasksModel*>(this)->recompute();
}

QString AllTasksModel::projectName(const std::optional<QString>& projectId) const
{
    if (!projectId)
        return QString();
    for (const Project& p : m_store.projects())
        if (p.id == *projectId)
            return p.name;
    return QString();
}

// The layout All Tasks last made, whichever screen made it. Switching to
// All Tasks and back builds the screen afresh each time: opened again over
// lists that have not changed since, with the same settings, on the same
// day, it takes this layout as it stands instead of reading, sorting and
// keying every task again. The layout points into the store's lists, so it
// is taken only while the object holding them lives and their generation is
// the same; any change of the lists, the projects or the inputs lays the
// list out from every task, as before.
struct AllTasksModel::KeptLayout {
    // What the layout was made from.
    QPointer<const QObject> holder;
    quint64 generation = 0;
    QList<Project> projects;
    Timestamp today;
    QStringList settings;
    bool loading = false;
    bool showCompleted = false;
    bool selecting = false;

    bool madeFrom(const KeptLayout& o) const
    {
        return holder && holder == o.holder && generation == o.generation && today == o.today && loading == o.loading &&
               showCompleted == o.showCompleted && selecting == o.selecting && settings == o.settings &&
               projects == o.projects;
    }

    // What it made.
    QList<const MKTask*> searchPool;
    QString searchPoolQuery;
    QList<const MKTask*> active;
    QList<const MKTask*> completed;
    QList<Group> groups;
    std::vector<Planned> plan;
    QList<TaskListEntry> pieces;
    QStringList keys;
    QList<qsizetype> pieceIndices;
    TaskListEntry::Kind rowKind = TaskListEntry::Kind::row;
};

AllTasksModel::KeptLayout& AllTasksModel::keptLayout()
{
    static KeptLayout kept;
    return kept;
}

namespace {

// Letting go of a layout of a few hundred thousand rows releases a key per
// row, each shared with its task: tens of milliseconds of the GUI thread
// spent while the next screen opens. Only reference counts are dropped
// (the tasks stay with the store), which is safe on any thread.
template <typename Layout>
void letGoOffTheGuiThread(Layout&& old)
{
    if (old.keys.size() < 4096) {
        Layout gone = std::move(old);
        return;
    }
    auto held = std::make_shared<Layout>(std::move(old));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace

bool AllTasksModel::takeKeptLayout(const KeptLayout& wanted)
{
    KeptLayout& kept = keptLayout();
    if (!kept.madeFrom(wanted)) {
        // Of no use any more: the layout about to be made replaces it.
        letGoOffTheGuiThread(std::exchange(kept, KeptLayout{}));
        return false;
    }
    m_searchPool = kept.searchPool;
    m_searchPoolQuery = kept.searchPoolQuery;
    m_searchPoolValid = true;
    m_active = kept.active;
    m_completed = kept.completed;
    m_groups = kept.groups;
    m_activeCopy.reset();
    m_completedCopy.reset();
    m_visibleIds.clear();
    m_visibleIdsValid = false;
    m_visibleIndexValid = false;
    m_plan = kept.plan;
    m_pieces = kept.pieces;
    // Keys shared with the ones published already are the same rows.
    if (m_keys.constData() != kept.keys.constData() || m_keys.size() != kept.keys.size() || m_rowKind != kept.rowKind) {
        m_entriesRevision = m_taskRevision;
        m_rowKind = kept.rowKind;
        m_entries.reset();
        m_keyIndexValid = false;
        m_keys = kept.keys;
        m_pieceIndices = kept.pieceIndices;
    }
    ++m_keptLayoutsTaken;
    trimCaches();
    return true;
}

void AllTasksModel::keepLayout(KeptLayout inputs) const
{
    inputs.searchPool = m_searchPool;
    inputs.searchPoolQuery = m_searchPoolQuery;
    inputs.active = m_active;
    inputs.completed = m_completed;
    inputs.groups = m_groups;
    inputs.plan = m_plan;
    inputs.pieces = m_pieces;
    inputs.keys = m_keys;
    inputs.pieceIndices = m_pieceIndices;
    inputs.rowKind = m_rowKind;
    letGoOffTheGuiThread(std::exchange(keptLayout(), std::move(inputs)));
}

void AllTasksModel::recompute()
{
    m_dirty = false;
    const Calendar calendar;
    const Timestamp now = m_clock.now();
    const DayBounds bounds = dayBounds(calendar, now);

    const QString query = searchQuery();
    KeptLayout wanted;
    wanted.holder = m_store.tasksHolder();
    wanted.generation = m_store.tasksGeneration();
    wanted.projects = m_store.projects();
    wanted.today = bounds.today;
    wanted.settings = {
        query,           sortModeRaw(), groupModeRaw(), priorityFilterRaw(), projectFilterRaw(), statusFilterRaw(),
        QLocale().name()};
    wanted.loading = isLoading();
    wanted.showCompleted = m_showCompleted;
    wanted.selecting = m_isSelecting;
    if (takeKeptLayout(wanted))
        return;
    ++m_fullLayouts;
    const std::optional<LowercaseMatch> match = query.isEmpty() ? std::nullopt : std::optional(LowercaseMatch(query));
    const auto priority = priorityFilter();
    const QString projectFilter = projectFilterRaw();
    const auto status = statusFilter();

    QHash<QString, QString> names;
    for (const Project& p : m_store.projects())
        if (!names.contains(p.id))
            names.insert(p.id, p.name);
    auto nameOf = [&](const MKTask& t) { return t.projectId ? names.value(*t.projectId) : QString(); };

    auto passesSearch = [&](const MKTask& t) {
        if (!match)
            return true;
        return match->in(t.title, m_folded) || (t.notes && match->in(*t.notes, m_folded));
    };
    auto passesFilters = [&](const MKTask& t) {
        if (priority && t.priority != priority)
            return false;
        if (projectFilter != kAllProjects) {
            if (projectFilter.isEmpty() ? t.projectId.has_value() : t.projectId != projectFilter)
                return false;
        }
        if (status) {
            switch (*status) {
            case StatusFilter::overdue: return t.dueDate && calendar.startOfDay(*t.dueDate) < bounds.today;
            case StatusFilter::dueToday: return t.dueDate && calendar.isSameDay(*t.dueDate, now);
            case StatusFilter::thisWeek: {
                if (!t.dueDate)
                    return false;
                const Timestamp day = calendar.startOfDay(*t.dueDate);
                return day >= bounds.today && day < bounds.weekEnd;
            }
            case StatusFilter::noDate: return !t.dueDate;
            }
        }
        return true;
    };

    // The user's own tasks, then every shared project's, one per id, none
    // soft-deleted: the store's combined list, where the store picks which
    // copy of a task in two trees counts (the one the editor then opens).
    QList<const MKTask*> active;
    QList<const MKTask*> completed;
    // The tasks that match the search, in the combined list's order. While
    // the user types on (each query holding the one before), only the last
    // query's matches need a look, as long as the task lists stayed put.
    const QString folded = TextUtil::lowercased(query);
    QList<const MKTask*> matched;
    if (m_searchPoolValid && !m_searchPoolQuery.isEmpty() && folded.contains(m_searchPoolQuery)) {
        for (const MKTask* t : std::as_const(m_searchPool))
            if (passesSearch(*t))
                matched.append(t);
    } else {
        const TaskRefs all = m_store.allTaskRefsIncludingShared();
        matched.reserve(qsizetype(all.size()));
        for (const MKTask* t : all)
            if (passesSearch(*t))
                matched.append(t);
    }
    for (const MKTask* t : std::as_const(matched)) {
        if (t->isCompleted)
            completed.append(t);
        else if (passesFilters(*t))
            active.append(t);
    }
    m_searchPool = std::move(matched);
    m_searchPoolQuery = folded;
    m_searchPoolValid = true;

    const SortMode mode = sortMode();
    auto sortList = [&](QList<const MKTask*>& list) {
        switch (mode) {
        case SortMode::default_:
            // Newest first; the complement keeps the extremes in range.
            sortByNumber(list, [](const MKTask& t) { return ~t.createdAt.micros; });
            break;
        case SortMode::priority:
            sortByNumber(list, [](const MKTask& t) { return qint64(priorityRank(t.priority)); });
            break;
        case SortMode::dueDate:
            sortByNumber(list, [](const MKTask& t) {
                return t.dueDate ? t.dueDate->micros : std::numeric_limits<qint64>::max();
            });
            break;
        case SortMode::title:
            m_collation.sortByText(list, [](const MKTask* t) -> const QString& { return t->title; });
            break;
        case SortMode::project: m_collation.sortByText(list, [&](const MKTask* t) { return nameOf(*t); }); break;
        }
    };
    sortList(active);
    sortList(completed);

    // Groups, as runs of the active list: the tasks are reordered group by
    // group, keeping their sorted order inside each.
    QList<QList<const MKTask*>> buckets;
    QStringList titles;
    switch (groupMode()) {
    case GroupMode::flat:
        if (!active.isEmpty()) {
            titles.append(QString());
            buckets.append(active);
        }
        break;
    case GroupMode::project: {
        // Keyed by title: projects that share a name share a group.
        std::map<QByteArray, std::pair<QString, QList<const MKTask*>>> byKey;
        QHash<QString, QByteArray> keyOf;
        for (const MKTask* t : active) {
            QString title = nameOf(*t);
            if (!t->projectId || !names.contains(*t->projectId))
                title = QStringLiteral("Inbox");
            auto it = keyOf.find(title);
            if (it == keyOf.end())
                it = keyOf.insert(title, m_collation.key(title) + '\x01' + title.toUtf8());
            auto& slot = byKey[*it];
            slot.first = title;
            slot.second.append(t);
        }
        for (auto& [key, group] : byKey) {
            titles.append(group.first);
            buckets.append(std::move(group.second));
        }
        break;
    }
    case GroupMode::priority: {
        static const QString labels[] = {QStringLiteral("High Priority"), QStringLiteral("Medium Priority"),
                                         QStringLiteral("Low Priority"), QStringLiteral("No Priority")};
        QList<const MKTask*> parts[4];
        for (const MKTask* t : active)
            parts[priorityRank(t->priority)].append(t);
        for (int i = 0; i < 4; ++i)
            if (!parts[i].isEmpty()) {
                titles.append(labels[i]);
                buckets.append(std::move(parts[i]));
            }
        break;
    }
    case GroupMode::dueDate: {
        static const QString labels[] = {QStringLiteral("Overdue"), QStringLiteral("Today"),
                                         QStringLiteral("This Week"), QStringLiteral("Later"),
                                         QStringLiteral("No Date")};
        QList<const MKTask*> parts[5];
        for (const MKTask* t : active) {
            int slot = 4;
            if (t->dueDate) {
                const Timestamp day = calendar.startOfDay(*t->dueDate);
                if (day < bounds.today)
                    slot = 0;
                else if (calendar.isSameDay(*t->dueDate, now))
                    slot = 1;
                else if (day < bounds.weekEnd)
                    slot = 2;
                else
                    slot = 3;
            }
            parts[slot].append(t);
        }
        for (int i = 0; i < 5; ++i)
            if (!parts[i].isEmpty()) {
                titles.append(labels[i]);
                buckets.append(std::move(parts[i]));
            }
        break;
    }
    }

    m_active.clear();
    m_active.reserve(active.size());
    m_groups.clear();
    for (qsizetype g = 0; g < buckets.size(); ++g) {
        m_groups.append(Group{titles[g], m_active.size(), buckets[g].size()});
        m_active.append(buckets[g]);
    }
    m_completed = std::move(completed);
    m_activeCopy.reset();
    m_completedCopy.reset();

    m_visibleIds.clear();
    m_visibleIdsValid = false;
    m_visibleIndexValid = false;

    // The entries, top to bottom, as a plan of pieces and task rows: the
    // list makes a row's entry only when it shows it, so opening the screen
    // copies no task. When nothing shown has changed (a search keystroke
    // that keeps the same rows) the published keys stay as they were.
    std::vector<Planned> plan;
    plan.reserve(size_t(m_active.size() + (m_showCompleted ? m_completed.size() : 0) + m_groups.size() + 4));
    QList<TaskListEntry> pieces;
    auto addPiece = [&](TaskListEntry entry) {
        pieces.append(std::move(entry));
        plan.push_back({nullptr, pieces.size() - 1});
    };
    // A loading list has no number: "0 active" would count fewer than there are.
    if (!isLoading()) {
        TaskListEntry counts = TaskListEntry::piece(TaskListEntry::Kind::custom, kCountsKey);
        counts.text = QStringLiteral("%1 active · %2 completed").arg(m_active.size()).arg(m_completed.size());
        addPiece(counts);
    }
    if (isLoading()) {
        addPiece(TaskListEntry::piece(TaskListEntry::Kind::loading, QStringLiteral("loading")));
    } else if (m_active.isEmpty() && m_completed.isEmpty()) {
        addPiece(TaskListEntry::piece(TaskListEntry::Kind::zeroScreen, QStringLiteral("empty")));
    } else {
        for (const Group& g : m_groups) {
            if (!g.title.isEmpty()) {
                TaskListEntry header = TaskListEntry::piece(TaskListEntry::Kind::custom, kGroupKeyPrefix + g.title);
                header.text = g.title + kGroupCountSeparator + QString::number(g.count);
                addPiece(header);
            }
            for (qsizetype i = g.first; i < g.first + g.count; ++i)
                plan.push_back({m_active[i], -1});
        }
    }
    if (!isLoading() && !m_completed.isEmpty()) {
        TaskListEntry toggle = TaskListEntry::piece(
            TaskListEntry::Kind::custom,
            kCompletedToggleKey + (m_showCompleted ? QStringLiteral(":open") : QStringLiteral(":closed")));
        toggle.text = QStringLiteral("Completed (%1)").arg(m_completed.size());
        addPiece(toggle);
        if (m_showCompleted)
            for (const MKTask* t : m_completed)
                plan.push_back({t, -1});
    }
    addPiece(TaskListEntry::spacer(kSpacerKey, m_isSelecting ? 120 : 100));
    const TaskListEntry::Kind rowKind = m_isSelecting ? TaskListEntry::Kind::custom : TaskListEntry::Kind::row;

    // At the same task revision a row under the same key holds the same task.
    bool unchanged = m_entriesRevision == m_taskRevision && m_rowKind == rowKind &&
                     m_keys.size() == qsizetype(plan.size());
    for (size_t i = 0; unchanged && i < plan.size(); ++i) {
        const Planned& was = m_plan[i];
        unchanged = plan[i].task ? !was.task == !plan[i].task && m_keys.at(qsizetype(i)) == plan[i].task->id
                                 : !was.task && m_pieces.at(was.piece) == pieces.at(plan[i].piece);
    }
    // The store's tasks may have moved in memory since: the plan follows.
    m_plan = std::move(plan);
    m_pieces = std::move(pieces);
    if (unchanged) {
        keepLayout(std::move(wanted));
        trimCaches();
        return;
    }
    m_entriesRevision = m_taskRevision;
    m_rowKind = rowKind;
    m_entries.reset();
    m_keyIndexValid = false;
    m_keys.clear();
    m_keys.reserve(qsizetype(m_plan.size()));
    m_pieceIndices.clear();
    for (const Planned& item : m_plan) {
        if (item.task) {
            m_keys.append(item.task->id);
        } else {
            m_pieceIndices.append(m_keys.size());
            m_keys.append(m_pieces.at(item.piece).key);
        }
    }
    keepLayout(std::move(wanted));
    trimCaches();
}

TaskListEntry AllTasksModel::planned(qsizetype index) const
{
    const Planned& item = m_plan[size_t(index)];
    if (!item.task)
        return m_pieces.at(item.piece);
    // Built in place: the task is copied once, not made empty and assigned.
    return TaskListEntry{m_rowKind, item.task->id, *item.task, true, {}, TaskListEntry::HeaderStyle::day, 0};
}

TaskListEntry AllTasksModel::entryAt(qsizetype index, const QString& key) const
{
    ensureFresh();
    if (index < 0 || index >= m_keys.size() || m_keys.at(index) != key) {
        // Keys handed out before the last rebuild: found by key.
        if (!m_keyIndexValid) {
            m_keyIndex.clear();
            m_keyIndex.reserve(m_keys.size());
            for (qsizetype i = 0; i < m_keys.size(); ++i)
                m_keyIndex.insert(m_keys.at(i), i);
            m_keyIndexValid = true;
        }
        index = m_keyIndex.value(key, -1);
        if (index < 0)
            return TaskListEntry::spacer(key, 0);
    }
    return planned(index);
}

TaskListSource AllTasksModel::listSource(bool sameTasks) const
{
    ensureFresh();
    TaskListSource source;
    source.keys = m_keys;
    // The list may outlive the model by a moment while the screen goes.
    source.entryAt = [model = QPointer<const AllTasksModel>(this)](qsizetype index, const QString& key) {
        return model ? model->entryAt(index, key) : TaskListEntry::spacer(key, 0);
    };
    source.kind = m_rowKind;
    source.others = m_pieceIndices;
    source.sameContent = sameTasks;
    return source;
}

void AllTasksModel::trimCaches()
{
    m_folded.trim(4 * (m_store.tasks().size() + 64));
    m_collation.trim(4 * (m_store.tasks().size() + 64));
}

// ---- actions ----

QList<Project> AllTasksModel::moveTargets() const
{
    QList<Project> out;
    for (const Project& p : m_store.projects()) {
        if (p.isPersonalInbox || (p.isShared && p.isSharedInbox))
            continue;
        out.append(p);
    }
    return out;
}

void AllTasksModel::toggleCompletion(const MKTask& task)
{
    if (task.isCompleted)
        m_store.uncompleteTask(task);
    else
        m_store.completeTaskWithUndo(task);
}

void AllTasksModel::bulkComplete()
{
    QList<MKTask> chosen;
    for (const MKTask& t : m_store.allTasksIncludingShared())
        if (!t.isCompleted && m_selected.contains(t.id))
            chosen.append(t);
    if (!chosen.isEmpty())
        m_store.completeTasksWithUndo(chosen);
    finishSelecting();
}

void AllTasksModel::bulkDelete()
{
    QList<MKTask> chosen;
    for (const MKTask& t : m_store.allTasksIncludingShared())
        if (m_selected.contains(t.id))
            chosen.append(t);
    m_store.bulkDeleteWithUndo(chosen);
    finishSelecting();
}

void AllTasksModel::bulkMoveToProject(const std::optional<QString>& projectId)
{
    QList<MKTask> chosen;
    for (const MKTask& t : m_store.allTasksIncludingShared())
        if (m_selected.contains(t.id)) {
            MKTask moved = t;
            moved.updatedAt = m_clock.now();
            chosen.append(moved);
        }
    // "Inbox" moves them where the Inbox lives.
    if (!chosen.isEmpty())
        m_store.moveTasks(chosen, projectId ? projectId : inboxHomeId(m_store.projects()));
    finishSelecting();
}

} // namespace mk
