#include "ui/today/TodayModel.h"

#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "store/KeptTodayQuery.h"
#include "store/LayoutJournal.h"
#include "store/ListShift.h"
#include "ui/components/DelayScheduler.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/today/TodayStore.h"
#include "ui/today/TodayTexts.h"

#include <QHashFunctions>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <algorithm>
#include <numeric>
#include <tuple>

namespace mk {

namespace {

QString ordinalSuffix(int n)
{
    const int mod100 = n % 100;
    if (mod100 >= 11 && mod100 <= 13)
        return QStringLiteral("th");
    switch (n % 10) {
    case 1: return QStringLiteral("st");
    case 2: return QStringLiteral("nd");
    case 3: return QStringLiteral("rd");
    default: return QStringLiteral("th");
    }
}

} // namespace

TodayModel::TodayModel(Services services, QObject* parent)
    : QObject(parent),
      m_store(std::move(services.store)),
      m_kept(&m_store->todayQuery()),
      m_settings(services.settings ? services.settings : &Settings::standard()),
      m_clock(&Clock::orSystem(services.clock)),
      m_scheduler(&DelayScheduler::orEventLoop(services.scheduler)),
      m_nav(services.nav),
      m_random(services.random)
{
    Q_ASSERT(m_store);
    drawEmptyStateIndex();

    const TodayStore* s = m_store.get();
    connect(m_kept, &KeptTodayQuery::changed, this, &TodayModel::onQueryChanged);
    connect(m_kept, &KeptTodayQuery::dropped, this, &TodayModel::onQueryDropped);
    // Loading, and the move of a project's tasks between two places, hold the
    // lists and the Inbox count back until they are whole.
    connect(s, &TodayStore::tasksWholeChanged, this, &TodayModel::onQueryDropped);
    connect(s, &TodayStore::undoActionsChanged, this, [this] {
        const FooterFace face = footerFace();
        if (face == m_footer)
            return;
        m_footer = face;
        emit footerChanged();
    });
    connect(m_settings, &Settings::changed, this, &TodayModel::onSettingChanged);
    m_footer = footerFace();
    recompute();
    scheduleMidnight();
}

TodayModel::~TodayModel() = default;

// ---- settings ----

int TodayModel::upcomingDays() const
{
    return int(std::clamp<qint64>(m_settings->get(todayKeys::upcomingDays), -100000, 100000));
}

bool TodayModel::hasSeenTodayTaskVisibilityExplainer() const
{
    return m_settings->get(settingsKeys::hasSeenExplainer);
}

bool TodayModel::includeUpcoming() const
{
    return m_settings->get(todayKeys::includeUpcoming);
}
void TodayModel::setIncludeUpcoming(bool on)
{
    m_settings->set(todayKeys::includeUpcoming, on);
}
bool TodayModel::showNoDueDateInInbox() const
{
    return m_settings->get(todayKeys::showNoDueDateInInbox);
}
void TodayModel::setShowNoDueDateInInbox(bool on)
{
    m_settings->set(todayKeys::showNoDueDateInInbox, on);
}
QString TodayModel::sortModeRaw() const
{
    return m_settings->get(todayKeys::sortMode);
}
void TodayModel::setSortModeRaw(const QString& raw)
{
    m_settings->set(todayKeys::sortMode, raw);
}
QString TodayModel::priorityFilterRaw() const
{
    return m_settings->get(todayKeys::priorityFilter);
}
void TodayModel::setPriorityFilterRaw(const QString& raw)
{
    m_settings->set(todayKeys::priorityFilter, raw);
}
QString TodayModel::projectFilterRaw() const
{
    return m_settings->get(todayKeys::projectFilter);
}
void TodayModel::setProjectFilterRaw(const QString& raw)
{
    m_settings->set(todayKeys::projectFilter, raw);
}

void TodayModel::clearFilters()
{
    setSortModeRaw(QStringLiteral("Default"));
    setPriorityFilterRaw(QString());
    setProjectFilterRaw(todayKeys::allProjects);
}

void TodayModel::onSettingChanged(const QString& key)
{
    static const QStringList listKeys{todayKeys::upcomingDays,         todayKeys::includeUpcoming,
                                      todayKeys::showNoDueDateInInbox, todayKeys::sortMode,
                                      todayKeys::priorityFilter,       todayKeys::projectFilter};
    if (!listKeys.contains(key))
        return;
    if (key == todayKeys::sortMode || key == todayKeys::priorityFilter || key == todayKeys::projectFilter)
        emit filtersChanged();
    if (m_resting)
        requestRecompute();
    else
        recompute();
}

// ---- view state ----

void TodayModel::drawEmptyStateIndex()
{
    const int drawn = m_random ? m_random() : int(QRandomGenerator::global()->bounded(kMessageCount));
    m_emptyStateIndex = ((drawn % kMessageCount) + kMessageCount) % kMessageCount;
}

void TodayModel::setViewMode(const QString& mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    // The explanation is about a task added while Today showed; once the
    // mode has changed it no longer describes the screen, so an offer not yet
    // shown is dropped.
    clearTaskVisibilityExplainer();
    drawEmptyStateIndex();
    emit viewModeChanged();
    // The Inbox sections are only kept while their mode shows.
    recompute();
}

void TodayModel::setShowFilterBar(bool shown)
{
    if (shown == m_showFilterBar)
        return;
    m_showFilterBar = shown;
    emit showFilterBarChanged();
}

void TodayModel::clearTaskVisibilityExplainer()
{
    if (!m_explainer)
        return;
    m_explainer.reset();
    emit taskVisibilityExplainerChanged();
}

// ---- filter and sort ----

std::optional<TaskPriority> TodayModel::priorityFilter() const
{
    const QString raw = priorityFilterRaw();
    if (raw.isEmpty())
        return std::nullopt;
    return fromRawValue<TaskPriority>(raw);
}

TodaySortMode TodayModel::sortMode() const
{
    return fromRawValue<TodaySortMode>(sortModeRaw()).value_or(TodaySortMode::default_);
}

bool TodayModel::hasActiveFilter() const
{
    return priorityFilter().has_value() || projectFilterRaw() != todayKeys::allProjects ||
           sortMode() != TodaySortMode::default_;
}

bool TodayModel::isFlatSort() const
{
    const TodaySortMode mode = sortMode();
    return mode == TodaySortMode::priority || mode == TodaySortMode::title;
}

QString TodayModel::projectFilterLabel() const
{
    const QString raw = projectFilterRaw();
    if (raw == todayKeys::allProjects)
        return QStringLiteral("Project");
    if (raw.isEmpty())
        return QStringLiteral("Inbox");
    for (const Project& p : m_store->projects())
        if (p.id == raw)
            return p.name;
    return QStringLiteral("Project");
}

TodayFilter TodayModel::filter() const
{
    TodayFilter f;
    f.priority = priorityFilter();
    if (QString project = projectFilterRaw(); project != todayKeys::allProjects)
        f.project = std::move(project);
    return f;
}

QList<MKTask> TodayModel::applyFilter(const QList<MKTask>& tasks) const
{
    const TodayFilter f = filter();
    QList<MKTask> kept;
    for (const MKTask& t : tasks)
        if (f.passes(t))
            kept.append(t);
    return applySort(std::move(kept));
}

// The order of the Today query, for any list: ties keep the list's order.
QList<MKTask> TodayModel::applySort(QList<MKTask> tasks) const
{
    std::vector<const MKTask*> refs;
    refs.reserve(size_t(tasks.size()));
    for (const MKTask& t : std::as_const(tasks))
        refs.push_back(&t);
    return sortedCopies(refs, sortMode());
}

QList<MKTask> TodayModel::sortedCopies(const std::vector<const MKTask*>& refs, TodaySortMode mode) const
{
    QList<MKTask> out;
    out.reserve(qsizetype(refs.size()));
    for (const MKTask* t : sortedRefs(refs, mode))
        out.append(*t);
    return out;
}

std::vector<const MKTask*> TodayModel::sortedRefs(const std::vector<const MKTask*>& refs, TodaySortMode mode) const
{
    struct Item {
        TodayOrder::Key key;
        const MKTask* task;
    };
    const TodayKeys& keys = m_kept->current().keys();
    std::vector<Item> items;
    items.reserve(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        items.push_back({keys.of(*refs[i], {0, qsizetype(i)}, mode), refs[i]});
    std::sort(items.begin(), items.end(),
              [&](const Item& a, const Item& b) { return TodayOrder::before(a.key, b.key, mode, false); });
    std::vector<const MKTask*> out;
    out.reserve(items.size());
    for (const Item& item : items)
        out.push_back(item.task);
    return out;
}

// ---- the recompute ----

void TodayModel::onQueryChanged(const QSet<QString>& ids, bool shared)
{
    // Gathered while resting, a patch costs per named id and row: past a
    // few dozen ids one recompute at the reopening is the cheaper way.
    constexpr qsizetype kMostHeldIds = 64;
    if (!m_wholeStoreChange) {
        m_changedIds.unite(ids);
        if (!shared)
            m_ownNamed.unite(ids);
        if (m_resting && m_changedIds.size() > kMostHeldIds) {
            requestRecompute();
            return;
        }
    }
    requestStoreTurn();
}

void TodayModel::onQueryDropped()
{
    m_rowsShape.reset();
    requestRecompute();
}

void TodayModel::requestRecompute()
{
    m_wholeStoreChange = true;
    m_changedIds.clear();
    m_ownNamed.clear();
    requestStoreTurn();
}

void TodayModel::requestStoreTurn()
{
    if (m_resting)
        m_held = true;
    else
        m_storeTurn.request();
}

void TodayModel::rest()
{
    m_resting = true;
}

void TodayModel::reopen()
{
    // Still resting: what the query still holds back comes in gathered.
    bool whole = !patchesStillApply();
    whole = whole || (!m_held && m_rowsGeneration != m_kept->listsGeneration());
    m_resting = false;
    // A model made afresh opens on Today, without the strip, an offer or a
    // bounce, and draws its zero screen's message.
    m_showFilterBar = false;
    m_explainer.reset();
    drawEmptyStateIndex();
    if (!isTodayMode()) {
        m_viewMode = QStringLiteral("today");
        whole = true;
    }
    if (whole) {
        requestRecompute();
    }
    current();
    m_inboxBadgeBounce = false;
    // Its first layout added every entry.
    m_lastDiff = {};
    m_lastDiffAddsAll = true;
}

void TodayModel::takeStoreChanges()
{
    m_storeTurn.settle();
}

void TodayModel::applyStoreChanges()
{
    m_held = false;
    const bool whole = std::exchange(m_wholeStoreChange, false);
    const QSet<QString> ids = std::exchange(m_changedIds, {});
    if (whole || !(isTodayMode() ? patchTasks(ids) : patchInbox(ids)))
        recompute();
    m_ownNamed.clear();
}

void TodayModel::setInboxCount(int inboxCount)
{
    if (inboxCount == m_inboxCount)
        return;
    // The count the screen opens with is no rise.
    const bool rose = m_inboxCount >= 0 && inboxCount > m_inboxCount;
    m_inboxCount = inboxCount;
    emit inboxCountChanged(inboxCount);
    if (rose) {
        m_inboxBadgeBounce = true;
        emit inboxBadgeBounceChanged();
        m_scheduler->after(kBadgeBounceMilliseconds, this, [this] {
            m_inboxBadgeBounce = false;
            emit inboxBadgeBounceChanged();
        });
    }
}

// ---- patching ----

TodayQuery::Sources TodayModel::sources() const
{
    return m_kept->sources();
}

TodayQuery::Params TodayModel::queryParams() const
{
    TodayQuery::Params params;
    params.window = TodayWindow::of(Calendar(), m_clock->now(),
                                    includeUpcoming() ? std::optional<qint64>(upcomingDays()) : std::nullopt);
    params.mode = sortMode();
    params.separateUndated = showNoDueDateInInbox();
    params.filter = filter();
    m_kept->fillProjectParts(params);
    return params;
}

QList<MKTask> TodayModel::todayList() const
{
    const TodayModel& model = current();
    QList<MKTask> out;
    out.reserve(qsizetype(model.m_today.size()));
    for (const TodayRow& row : model.m_today)
        out.append(*row.task);
    return out;
}

qsizetype TodayModel::todayRow(const QString& taskId) const
{
    return current().findTodayRow(taskId, qHash(taskId));
}

qsizetype TodayModel::findTodayRow(const QString& id, size_t hash) const
{
    Q_ASSERT(m_todayHashes.size() == m_today.size());
    for (size_t r = 0; r < m_todayHashes.size(); ++r)
        if (m_todayHashes[r] == hash && m_today[r].id == id)
            return qsizetype(r);
    return -1;
}

bool TodayModel::repointRows(const QSet<QString>& ids)
{
    // The named rows are the patch's to place; a few are told apart by
    // their hashes, many by a set of them.
    std::vector<size_t> named;
    named.reserve(size_t(ids.size()));
    for (const QString& id : ids)
        named.push_back(qHash(id));
    std::sort(named.begin(), named.end());
    // One named id, the usual change, is told by its hash alone.
    const auto hashNamed = [&](size_t hash) {
        return named.size() == 1 ? named.front() == hash : std::binary_search(named.begin(), named.end(), hash);
    };
    const auto isNamed = [&](const TodayRow& row) { return hashNamed(row.hash) && ids.contains(row.id); };
    // Nothing moved under the rows (an edit in place, a tick): only the
    // named rows are looked at again, and only their entries pointed anew.
    RowsShape shape = rowsShape();
    if (m_rowsShape && *m_rowsShape == shape) {
        const TodayQuery::Sources from = sources();
        std::vector<size_t> repointed;
        for (size_t r = 0; r < m_todayHashes.size(); ++r) {
            if (!hashNamed(m_todayHashes[r]))
                continue;
            TodayRow& row = m_today[r];
            if (!ids.contains(row.id))
                continue;
            const MKTask* now = TodayQuery::winnerOf(from, row.id);
            row.task = now && !rowChanged(row, *now) ? now : nullptr;
            repointed.push_back(r);
        }
        if (entriesMirrorRows()) {
            for (const size_t r : repointed)
                m_entries[qsizetype(r)].task = m_today[r].task;
        } else {
            pointEntriesAtRows();
        }
        m_rowsGeneration = m_kept->listsGeneration();
        return true;
    }
    // Only the own list moved, by steps its journal holds: each row the
    // change did not name follows its task's place through those steps.
    if (m_rowsShape && followOwnSteps(*m_rowsShape, shape, isNamed)) {
        pointEntriesAtRows();
        m_rowsGeneration = m_kept->listsGeneration();
        m_rowsShape = std::move(shape);
        return true;
    }
    // The query keeps the order of the members a change did not name, and
    // the filters keep or leave each as before: the rows are those members
    // in the same order, found in one walk.
    ++m_rowWalks;
    const std::vector<TodayQuery::Member>& members = m_kept->current().today();
    const TodayQuery::Listed listed = m_kept->listed();
    const TodayQuery::Sources from = sources();
    size_t at = 0;
    for (TodayRow& row : m_today) {
        row.task = nullptr;
        if (isNamed(row)) {
            // Its entry compares as changed unless the value it shows is
            // the one it showed.
            const MKTask* now = TodayQuery::winnerOf(from, row.id);
            if (now && !rowChanged(row, *now))
                row.task = now;
            continue;
        }
        while (at < members.size() && !(members[at].hash == row.hash && members[at].id == row.id))
            ++at;
        if (at == members.size())
            return false;
        row.task = listed.today[at++];
    }
    pointEntriesAtRows();
    m_rowsGeneration = m_kept->listsGeneration();
    m_rowsShape = std::move(shape);
    return true;
}

template <typename Named>
bool TodayModel::followOwnSteps(const RowsShape& was, const RowsShape& now, const Named& isNamed)
{
    if (was.query != now.query || was.shared != now.shared || was.rebuilds != now.rebuilds)
        return false;
    const auto steps = m_store->layoutStepsSince(m_rowsGeneration);
    if (!steps)
        return false;
    const QList<MKTask>& own = m_kept->ownTasks();
    // Where an element at `place` before the steps sits after them; -1 when
    // a step emptied its place.
    const auto follow = [&](qsizetype place) {
        for (const LayoutStep& step : *steps) {
            const auto removed = std::lower_bound(step.removed.begin(), step.removed.end(), place);
            if (removed != step.removed.end() && *removed == place)
                return qsizetype(-1);
            place -= removed - step.removed.begin();
            for (const qsizetype filled : step.inserted)
                place += filled <= place;
        }
        return place;
    };
    // Worked out on the side first: a row the steps cannot follow leaves
    // every row as it was for the walk.
    std::vector<const MKTask*> moved(m_today.size());
    const TodayQuery::Sources from = sources();
    const auto oldStart = quintptr(was.ownData);
    const auto oldEnd = oldStart + quintptr(was.ownSize) * sizeof(MKTask);
    for (size_t r = 0; r < m_today.size(); ++r) {
        const TodayRow& row = m_today[r];
        if (isNamed(row)) {
            const MKTask* task = TodayQuery::winnerOf(from, row.id);
            moved[r] = task && !rowChanged(row, *task) ? task : nullptr;
            continue;
        }
        const auto at = quintptr(row.task);
        if (!row.task || at < oldStart || at >= oldEnd) {
            // A shared list's copy stays where the unchanged shared lists hold it.
            if (!row.task || row.copy == nullptr)
                return false;
            moved[r] = row.task;
            continue;
        }
        const qsizetype place = follow(qsizetype((at - oldStart) / sizeof(MKTask)));
        if (place < 0 || place >= own.size())
            return false;
        moved[r] = &own[place];
        Q_ASSERT(moved[r]->id == row.id);
    }
    for (size_t r = 0; r < m_today.size(); ++r)
        m_today[r].task = moved[r];
    ++m_rowSteps;
    return true;
}

TodayModel::RowsShape TodayModel::rowsShape() const
{
    const TodayQuery::Sources from = sources();
    const TodayQuery& query = m_kept->current();
    RowsShape shape{&query, from.own.constData(), from.own.size(), query.ownLayoutMoves(), {}, m_kept->rebuilds()};
    shape.shared.reserve(size_t(from.shared.size()));
    for (const QList<MKTask>& list : from.shared)
        shape.shared.emplace_back(list.constData(), list.size());
    return shape;
}

bool TodayModel::isOwnCopy(const MKTask* task) const
{
    const QList<MKTask>& own = m_kept->ownTasks();
    return !own.isEmpty() && task >= own.constData() && task < own.constData() + own.size();
}

TodayModel::TodayRow TodayModel::makeRow(const QString& id, size_t hash, const MKTask* task,
                                         const std::unordered_set<size_t>* sharedHashes) const
{
    TodayRow row{id, hash, task, nullptr};
    bool shared = !isOwnCopy(task);
    if (!shared && (!sharedHashes || sharedHashes->contains(hash)))
        for (const QList<MKTask>& list : m_kept->sources().shared)
            for (const MKTask& t : list)
                shared = shared || t.id == id;
    if (shared)
        row.copy = std::make_shared<const MKTask>(*task);
    return row;
}

bool TodayModel::rowChanged(const TodayRow& before, const MKTask& now) const
{
    if (before.copy)
        return !(*before.copy == now);
    if (m_ownNamed.contains(before.id))
        return true;
    // The own copy it showed is as it was; a shared copy that came may win.
    if (isOwnCopy(&now))
        return false;
    const TodayQuery::Sources from = sources();
    const qsizetype at = from.ownIndex(before.id);
    return at < 0 || !(from.own.at(at) == now);
}

bool TodayModel::entriesMirrorRows() const
{
    // The Today rows alone, then the end: entry i is row i.
    if (!m_entriesShowToday || includeUpcoming() || size_t(m_entries.size()) != m_today.size() + 1)
        return false;
    Q_ASSERT(std::equal(m_today.begin(), m_today.end(), m_entries.cbegin(), [](const TodayRow& r, const TodayEntry& e) {
        return e.kind == TodayEntry::Kind::row && e.key == r.id;
    }));
    return true;
}

void TodayModel::pointEntriesAtRows()
{
    // The entries show the Today rows in their order; every other row
    // points into the model's own lists, which stayed.
    if (!m_entriesShowToday)
        return;
    TodayEntry* entries = m_entries.data();
    if (entriesMirrorRows()) {
        for (size_t i = 0; i < m_today.size(); ++i)
            entries[i].task = m_today[i].task;
        return;
    }
    size_t next = 0;
    for (qsizetype i = 0; i < m_entries.size() && next < m_today.size(); ++i)
        if (entries[i].kind == TodayEntry::Kind::row && entries[i].key == m_today[next].id)
            entries[i].task = m_today[next++].task;
}

// Patches the Today list and the Inbox count at the named tasks, when
// nothing else can have moved since the last full recompute: the same day,
// the same projects' parts, no zero screen coming or going. False, with
// nothing touched, when it cannot.
bool TodayModel::patchesStillApply() const
{
    if (!m_patchable || !m_store->tasksWhole() || !m_kept->isFollowing())
        return false;
    // Another day, another zone or other settings: the lists are taken
    // afresh. So is a query another screen asked for with other settings.
    const TodayQuery& query = m_kept->current();
    return Calendar().zoneId() == query.keys().zoneId() && queryParams() == m_patchParams &&
           query.params() == m_patchParams;
}

bool TodayModel::patchTasks(const QSet<QString>& ids)
{
    if (!isTodayMode() || !patchesStillApply())
        return false;
    const bool withUpcoming = m_patchParams.window.comingEnd.has_value();
    if (!withUpcoming && m_entries.size() != std::max<qsizetype>(qsizetype(m_today.size()), 1) + 1)
        return false;
    const TodayQuery& query = m_kept->current();
    if (!repointRows(ids))
        return false;
    if (ids.isEmpty())
        return true;

    const TodaySortMode mode = m_patchParams.mode;

    struct Step {
        QString id;
        const MKTask* task = nullptr; // the listed copy, or null
        const MKTask* upcoming = nullptr; // the copy the coming days list, or null
        qsizetype oldRow = -1; // in the Today list before, or -1
        qsizetype newRow = -1;
        std::shared_ptr<const MKTask> oldCopy; // the value its row kept
    };
    const auto rowOf = [&](const QString& id) { return findTodayRow(id, qHash(id)); };
    std::vector<Step> steps;
    steps.reserve(size_t(ids.size()));
    qsizetype rowsAfter = qsizetype(m_today.size());
    const TodayQuery::Sources from = sources();
    for (const QString& id : ids) {
        const MKTask* t = TodayQuery::winnerOf(from, id);
        const TodaySection section = t ? m_patchParams.shownIn(*t) : TodaySection::none;
        Step step;
        step.id = id;
        step.task = section == TodaySection::today ? t : nullptr;
        step.upcoming = section == TodaySection::coming ? t : nullptr;
        const bool listed = step.task != nullptr;
        step.oldRow = rowOf(id);
        if (step.oldRow >= 0)
            step.oldCopy = m_today[size_t(step.oldRow)].copy;
        rowsAfter += int(listed) - int(step.oldRow >= 0);
        steps.push_back(std::move(step));
    }
    // With the zero screen coming or going, or the coming days shown, the
    // entries are laid out again from the patched lists. The entries point
    // into the lists: the old lists stay alive until the new entries have
    // been compared with them (the Today rows that leave, in their steps).
    const bool relayout = withUpcoming || m_today.empty() || rowsAfter == 0;
    using Retired = std::tuple<QList<MKTask>, QList<DaySection>>;
    [[maybe_unused]] const Retired retired = relayout ? Retired(m_upcoming, std::move(m_days)) : Retired();

    const int inboxCount = query.inboxCount();

    // One task listed before and after between the same neighbours keeps
    // its row and is pointed at its new value in place: an edit that leaves
    // the order moves no rows.
    if (!relayout && steps.size() == 1 && steps[0].oldRow >= 0 && steps[0].task) {
        const Step& step = steps[0];
        const qsizetype row = step.oldRow;
        const TodayKeys& keys = m_kept->current().keys();
        const auto keyOf = [&](const MKTask& t) { return keys.of(t, TodayQuery::placeOf(from, t.id), mode); };
        const TodayOrder::Key key = keyOf(*step.task);
        if ((row == 0 || TodayOrder::before(keyOf(*m_today[size_t(row) - 1].task), key, mode, false)) &&
            (size_t(row) + 1 == m_today.size() ||
             TodayOrder::before(key, keyOf(*m_today[size_t(row) + 1].task), mode, false))) {
            TodayRow& held = m_today[size_t(row)];
            const bool changed = rowChanged(held, *step.task);
            held = makeRow(held.id, held.hash, step.task);
            m_entries[row].task = step.task;
            setInboxCount(inboxCount);
            TodayEntriesDiff diff;
            diff.onlyNamedMoved = true;
            if (changed)
                diff.changed.append(TodayEntry(TodayEntry::Kind::row, step.id).id());
            setLastDiff(diff);
            if (!diff.isEmpty())
                emit entriesChanged(diff);
            return true;
        }
    }

    // Out with the rows of every named task, highest first, then each in
    // again where a full sort would put it.
    std::vector<Step*> leaving;
    for (Step& step : steps)
        if (step.oldRow >= 0)
            leaving.push_back(&step);
    std::sort(leaving.begin(), leaving.end(), [](const Step* a, const Step* b) { return a->oldRow > b->oldRow; });
    for (Step* step : leaving) {
        // The rows hold no task: tens of thousands of them behind a row
        // near the top move as a few hundred kilobytes.
        m_today.erase(m_today.begin() + step->oldRow);
        m_todayHashes.erase(m_todayHashes.begin() + step->oldRow);
        if (!relayout) {
            ListShift::remove(m_entries, step->oldRow);
            ++m_entriesLayout;
        }
    }
    if (withUpcoming)
        for (const Step& step : steps)
            m_upcoming.removeIf([&](const MKTask& t) { return t.id == step.id; });

    // Where a full sort would put the task in the list.
    const TodayKeys& keys = m_kept->current().keys();
    const auto sortedRow = [&](qsizetype count, const auto& rowAt, const MKTask& t, bool dayTies) {
        return TodayOrder::insertionRow(
            count, keys.of(t, TodayQuery::placeOf(from, t.id), mode), mode, dayTies,
            [&](qsizetype i) { return keys.of(rowAt(i), {}, mode); },
            [&](qsizetype i) { return TodayQuery::placeOf(from, rowAt(i).id); });
    };
    const auto upcomingAt = [&](qsizetype i) -> const MKTask& { return m_upcoming[i]; };
    const auto todayAt = [&](qsizetype i) -> const MKTask& { return *m_today[size_t(i)].task; };
    for (const Step& step : steps) {
        if (step.upcoming)
            m_upcoming.insert(sortedRow(m_upcoming.size(), upcomingAt, *step.upcoming, true), *step.upcoming);
        if (!step.task)
            continue;
        const MKTask& t = *step.task;
        const qsizetype lo = sortedRow(qsizetype(m_today.size()), todayAt, t, false);
        const size_t hash = qHash(t.id);
        m_today.insert(m_today.begin() + lo, makeRow(t.id, hash, &t));
        m_todayHashes.insert(m_todayHashes.begin() + lo, hash);
        if (!relayout) {
            ListShift::insert(m_entries, lo, TodayEntry(TodayEntry::Kind::row, t.id, &t, true));
            ++m_entriesLayout;
        }
    }
    setInboxCount(inboxCount);
    if (relayout) {
        rebuildEntries();
        return true;
    }

    // What a full comparison of the entries would find: rows that came,
    // went or changed, each list in its order, and whether the rows that
    // stayed changed their order among themselves.
    std::vector<std::pair<qsizetype, QString>> added;
    std::vector<std::pair<qsizetype, QString>> changed;
    std::vector<std::pair<qsizetype, QString>> removed;
    for (Step& step : steps) {
        step.newRow = step.task ? rowOf(step.id) : -1;
        if (step.oldRow >= 0 && step.newRow < 0)
            removed.emplace_back(step.oldRow, TodayEntry(TodayEntry::Kind::row, step.id).id());
        else if (step.oldRow < 0 && step.newRow >= 0)
            added.emplace_back(step.newRow, TodayEntry(TodayEntry::Kind::row, step.id).id());
        else if (step.oldRow >= 0 &&
                 rowChanged(TodayRow{step.id, 0, nullptr, step.oldCopy}, *m_today[size_t(step.newRow)].task))
            changed.emplace_back(step.newRow, TodayEntry(TodayEntry::Kind::row, step.id).id());
    }
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    for (const Step& step : steps)
        if (step.oldRow >= 0 && step.newRow >= 0)
            kept.emplace_back(step.oldRow, step.newRow);
    tellNamedMoves(kept, std::move(added), std::move(changed), std::move(removed));
    return true;
}

// Tells the screen what a patch of named rows did: `kept` holds the entry
// each named row had and has now (for rows on the screen before and after);
// the lists hold the rows added, changed and removed, by entry and id. A
// kept row moved when its rank among the rows neither added nor removed
// changed.
void TodayModel::tellNamedMoves(const std::vector<std::pair<qsizetype, qsizetype>>& kept, NamedRows added,
                                NamedRows changed, NamedRows removed)
{
    TodayEntriesDiff diff;
    diff.onlyNamedMoved = true;
    for (const auto& [oldEntry, newEntry] : kept) {
        qsizetype oldRank = oldEntry;
        for (const auto& r : removed)
            oldRank -= r.first < oldEntry;
        qsizetype newRank = newEntry;
        for (const auto& a : added)
            newRank -= a.first < newEntry;
        if (oldRank != newRank)
            diff.reordered = true;
    }
    for (auto* list : {&added, &changed, &removed})
        std::sort(list->begin(), list->end());
    for (const auto& a : added)
        diff.added.append(a.second);
    for (const auto& c : changed)
        diff.changed.append(c.second);
    for (const auto& r : removed)
        diff.removed.append(r.second);
    setLastDiff(diff);
    if (!diff.isEmpty())
        emit entriesChanged(diff);
}

void TodayModel::recompute()
{
    // A full recompute takes whatever the store changed too.
    m_storeTurn.cancel();
    m_wholeStoreChange = false;
    m_changedIds.clear();
    const TodayQuery::Params params = queryParams();
    // The old entries are compared with the new ones: those of Today rows
    // whose tasks the store may have moved compare as changed.
    if (m_rowsGeneration != m_kept->listsGeneration()) {
        for (TodayRow& row : m_today)
            row.task = nullptr;
        pointEntriesAtRows();
    }
    // The entries point into the lists; the old ones stay alive until the
    // new entries have been compared with them.
    [[maybe_unused]] const auto retired = std::make_tuple(std::move(m_today), std::move(m_upcoming),
                                                          std::move(m_allInbox), std::move(m_needsFiling),
                                                          std::move(m_noDueDate), std::move(m_days));

    // The query's members in its order, less what the filters leave out.
    const TodayQuery& query = m_kept->query(params);
    const TodayQuery::Listed listed = m_kept->listed();
    // The kept rows' id hashes come with them: the query has hashed every
    // member's id already.
    const auto filtered = [&](const std::vector<const MKTask*>& tasks) {
        QList<MKTask> out;
        out.reserve(qsizetype(tasks.size()));
        for (const MKTask* t : tasks)
            if (params.shownIn(*t) != TodaySection::none)
                out.append(*t);
        return out;
    };
    // A long own list and no shared task: nothing to look up per row.
    std::unordered_set<size_t> sharedHashes;
    for (const QList<MKTask>& list : sources().shared)
        for (const MKTask& t : list)
            sharedHashes.insert(qHash(t.id));
    m_today.clear();
    m_today.reserve(listed.today.size());
    m_todayHashes.clear();
    m_todayHashes.reserve(listed.today.size());
    for (size_t i = 0; i < listed.today.size(); ++i)
        if (params.shownIn(*listed.today[i]) != TodaySection::none) {
            m_today.push_back(makeRow(query.today()[i].id, query.today()[i].hash, listed.today[i], &sharedHashes));
            m_todayHashes.push_back(query.today()[i].hash);
        }
    m_rowsGeneration = m_kept->listsGeneration();
    m_rowsShape = rowsShape();
    // The store lists the coming days day by day; tasks the mode does not
    // separate keep that order.
    m_upcoming = filtered(listed.coming);

    // The Inbox sections are drawn only in their mode; their count is all
    // the Today mode needs of them, and the query keeps it.
    m_needsFiling.clear();
    m_noDueDate.clear();
    m_allInbox.clear();
    m_allInboxHashes.clear();
    m_needsFilingHashes.clear();
    m_noDueDateHashes.clear();
    m_inboxIdTwice = false;
    if (!isTodayMode())
        takeInboxSections(query);

    ++m_fullRecomputes;
    m_patchable = m_store->tasksWhole();
    m_patchParams = params;
    setInboxCount(m_store->tasksWhole() ? query.inboxCount() : -1);
    rebuildEntries();
}

QList<MKTask> TodayModel::flatTodayList() const
{
    current();
    QList<MKTask> out;
    for (const MKTask* t : flatRefs())
        out.append(*t);
    return out;
}

std::vector<const MKTask*> TodayModel::flatRefs() const
{
    // The lists are disjoint and each already filtered: one sort of both.
    std::vector<const MKTask*> refs;
    refs.reserve(m_today.size() + size_t(m_upcoming.size()));
    for (const TodayRow& row : m_today)
        refs.push_back(row.task);
    if (includeUpcoming())
        for (const MKTask& t : m_upcoming)
            refs.push_back(&t);
    return sortedRefs(refs, sortMode());
}

QList<TodayModel::DaySection> TodayModel::upcomingByDay() const
{
    current();
    const TodayKeys& keys = m_kept->current().keys();
    QList<DaySection> sections;
    QList<qint64> starts;
    for (const MKTask& t : m_upcoming) {
        if (!t.dueDate)
            continue;
        const qint64 day = keys.dayStart(*t.dueDate);
        const qsizetype at = starts.indexOf(day);
        if (at >= 0) {
            sections[at].tasks.append(t);
        } else {
            starts.append(day);
            sections.append({QString(), {t}});
        }
    }
    QList<qsizetype> order(starts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return starts[a] < starts[b]; });
    QList<DaySection> out;
    for (qsizetype i : order) {
        DaySection s = sections[i];
        s.label = dayLabel(Timestamp::fromMicros(starts[i]));
        out.append(std::move(s));
    }
    return out;
}

QString TodayModel::dayLabel(Timestamp day) const
{
    const Calendar calendar;
    const Timestamp now = m_clock->now();
    if (const auto tomorrow = calendar.adding(CalendarUnit::Day, 1, now);
        tomorrow && calendar.isSameDay(day, *tomorrow))
        return QStringLiteral("Tomorrow");
    const qint64 count = calendar.daysBetween(calendar.startOfDay(now), calendar.startOfDay(day));
    if (count < 8)
        return DateFormatting::weekday().format(day);
    return DateFormatting::weekdayShortDate().format(day);
}

QString TodayModel::dateString() const
{
    // Every change of the list redraws the date line: the text is formed
    // once a day (and zone), not by the formatter on every change.
    const Timestamp now = m_clock->now();
    const Calendar calendar;
    if (m_date.zone != calendar.zoneId() || now.micros < m_date.from.micros || now.micros >= m_date.until.micros) {
        m_date.text = DateFormatting::dateStringFormat().format(now) + ordinalSuffix(calendar.fields(now).day);
        m_date.zone = calendar.zoneId();
        m_date.from = calendar.startOfDay(now);
        m_date.until = TodayWindow::dayStartAfter(calendar, now, 1);
    }
    return m_date.text;
}

bool TodayModel::showsTodayZeroScreen() const
{
    current();
    return m_today.empty() && (!includeUpcoming() || m_upcoming.isEmpty());
}

void TodayModel::rebuildEntries()
{
    QList<TodayEntry> next;
    // Every row and a few lines: one allocation for the whole column.
    next.reserve(qsizetype(m_today.size()) + m_upcoming.size() + m_needsFiling.size() + m_noDueDate.size() + 64);
    const auto row = [&](const MKTask& t, bool indicator) {
        next.append(TodayEntry(TodayEntry::Kind::row, t.id, &t, indicator));
    };
    const auto line = [&](TodayEntry::Kind kind, const QString& key) { next.append(TodayEntry(kind, key)); };

    m_entriesShowToday = false;
    if (!m_store->tasksWhole()) {
        line(TodayEntry::Kind::loading, QStringLiteral("loading"));
    } else if (isTodayMode()) {
        m_entriesShowToday = true;
        if (showsTodayZeroScreen()) {
            line(TodayEntry::Kind::zeroScreen, QStringLiteral("today"));
        } else if (isFlatSort() && includeUpcoming()) {
            for (const MKTask* t : flatRefs())
                row(*t, true);
        } else {
            // The query orders the Today list in the flat sorts too. The
            // row holds its id: tens of thousands of tasks scattered through
            // the store's list are not read to open the screen.
            for (const TodayRow& r : m_today)
                next.append(TodayEntry(TodayEntry::Kind::row, r.id, r.task, true));
            if (includeUpcoming())
                m_days = upcomingByDay();
            for (const DaySection& s : m_days) {
                line(TodayEntry::Kind::dayHeader, s.label);
                for (const MKTask& t : s.tasks)
                    row(t, true);
            }
        }
    } else if (m_needsFiling.isEmpty() && m_noDueDate.isEmpty()) {
        line(TodayEntry::Kind::zeroScreen, QStringLiteral("inbox"));
    } else {
        const bool separate = showNoDueDateInInbox();
        if (!m_needsFiling.isEmpty()) {
            if (separate)
                line(TodayEntry::Kind::sectionHeader, QStringLiteral("Needs Filing"));
            for (const MKTask& t : m_needsFiling)
                row(t, false);
        }
        if (separate && !m_noDueDate.isEmpty()) {
            line(TodayEntry::Kind::sectionHeader, QStringLiteral("No Due Date"));
            for (const MKTask& t : m_noDueDate)
                row(t, t.projectId.has_value());
        }
    }
    line(TodayEntry::Kind::spacer, QStringLiteral("end"));

    if (m_entries.isEmpty()) {
        // The first layout: there is nothing to compare with, every entry
        // is new, and the screen that made this model is not listening yet.
        m_entries = std::move(next);
        ++m_entriesLayout;
        m_lastDiff = {};
        m_lastDiffAddsAll = true;
        if (isSignalConnected(QMetaMethod::fromSignal(&TodayModel::entriesChanged)))
            emit entriesChanged(spelledLastDiff());
        return;
    }
    if (m_entries.front().kind == TodayEntry::Kind::loading &&
        std::none_of(m_entries.cbegin(), m_entries.cend(),
                     [](const TodayEntry& e) { return e.kind == TodayEntry::Kind::row; })) {
        // The first delivery after "loading": no row can be kept or
        // changed, so only the lines are compared and the rows are added
        // unnamed, spelled when asked.
        QList<TodayEntry> lines;
        for (const TodayEntry& e : std::as_const(next))
            if (e.kind != TodayEntry::Kind::row)
                lines.append(e);
        m_entriesCompared += quint64(m_entries.size() + lines.size());
        TodayEntriesDiff diff = TodayEntriesDiff::between(m_entries, lines);
        diff.everyRowAdded = lines.size() < next.size();
        m_entries = std::move(next);
        ++m_entriesLayout;
        setLastDiff(diff);
        if (!diff.isEmpty())
            emit entriesChanged(diff);
        return;
    }
    m_entriesCompared += quint64(m_entries.size() + next.size());
    const TodayEntriesDiff diff = TodayEntriesDiff::between(m_entries, next);
    m_entries = std::move(next);
    ++m_entriesLayout;
    setLastDiff(diff);
    if (!diff.isEmpty())
        emit entriesChanged(diff);
}

void TodayModel::setLastDiff(const TodayEntriesDiff& diff)
{
    m_lastDiff = diff;
    m_lastDiffAddsAll = false;
}

const TodayModel::ListKeys& TodayModel::listKeys(const std::function<QString(const TodayEntry&)>& otherKey) const
{
    const QList<TodayEntry>& entries = current().m_entries;
    bool held = m_listKeysAt == m_entriesLayout;
    for (qsizetype i = 0; held && i < m_listKeys.others.size(); ++i) {
        const qsizetype at = m_listKeys.others.at(i);
        held = m_listKeys.keys.at(at) == otherKey(entries.at(at));
    }
    if (held) {
        // Debug builds check what the layout count stands for: every row's key unchanged.
        Q_ASSERT(m_listKeys.keys.size() == entries.size());
        Q_ASSERT(std::equal(
            entries.cbegin(), entries.cend(), m_listKeys.keys.cbegin(),
            [](const TodayEntry& e, const QString& key) { return e.kind != TodayEntry::Kind::row || e.key == key; }));
        return m_listKeys;
    }
    m_listKeys = {};
    m_listKeys.keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TodayEntry& e = entries.at(i);
        if (e.kind == TodayEntry::Kind::row) {
            m_listKeys.keys.append(e.key);
            continue;
        }
        m_listKeys.keys.append(otherKey(e));
        m_listKeys.others.append(i);
    }
    m_listKeysAt = m_entriesLayout;
    return m_listKeys;
}

const TodayEntriesDiff& TodayModel::lastDiff() const
{
    return current().spelledLastDiff();
}

const TodayEntriesDiff& TodayModel::spelledLastDiff() const
{
    if (m_lastDiffAddsAll) {
        m_lastDiffAddsAll = false;
        m_lastDiff = {};
        m_lastDiff.added.reserve(m_entries.size());
        m_entriesCompared += quint64(m_entries.size());
        for (const TodayEntry& e : m_entries)
            m_lastDiff.added.append(e.id());
    }
    if (m_lastDiff.everyRowAdded) {
        // The rows in their places among the added lines, as a diff of the
        // whole lists names them.
        const QStringList lines = std::exchange(m_lastDiff.added, {});
        m_lastDiff.everyRowAdded = false;
        m_lastDiff.added.reserve(m_entries.size());
        m_entriesCompared += quint64(m_entries.size());
        for (const TodayEntry& e : m_entries)
            if (e.kind == TodayEntry::Kind::row || lines.contains(e.id()))
                m_lastDiff.added.append(e.id());
    }
    return m_lastDiff;
}

void TodayModel::scheduleMidnight()
{
    // The lists and the date line belong to a day: recompute when it ends.
    const Calendar calendar;
    const Timestamp now = m_clock->now();
    const Timestamp next = TodayWindow::dayStartAfter(calendar, now, 1);
    const qint64 ms = std::clamp<qint64>((next.micros - now.micros) / 1000 + 500, 1000, 24 * 3600 * 1000);
    const int generation = ++m_midnightGeneration;
    m_scheduler->after(int(ms), this, [this, generation] {
        if (generation != m_midnightGeneration)
            return;
        if (m_resting)
            requestRecompute();
        else
            recompute();
        emit filtersChanged(); // the date line redraws with it
        scheduleMidnight();
    });
}

// ---- the explainer ----

bool TodayModel::handleQuickAddedTask(const MKTask& task)
{
    if (!isTodayMode())
        return false;
    if (hasSeenTodayTaskVisibilityExplainer())
        return false;
    auto explainer = makeTaskVisibilityExplainer(task);
    if (!explainer)
        return false;
    m_explainer = std::move(explainer);
    emit taskVisibilityExplainerChanged();
    return true;
}

void TodayModel::markTaskVisibilityExplainerShown()
{
    // Stored as the sheet shows: quitting with it open does not bring it back.
    m_settings->set(settingsKeys::hasSeenExplainer, true);
}

std::optional<TodayTaskVisibilityExplainer> TodayModel::makeTaskVisibilityExplainer(const MKTask& task) const
{
    if (!shouldShowInboxExplainer(task))
        return std::nullopt;
    TodayTaskVisibilityExplainer e;
    e.id = Uuid::randomString();
    e.title = todayTexts::explainerTitle;
    e.message = todayTexts::explainerMessage;
    e.reasons = todayTexts::explainerReasons();
    e.primaryActionLabel = todayTexts::openInbox;
    e.primaryAction = TodayTaskVisibilityExplainer::Action::openInbox;
    return e;
}

bool TodayModel::shouldShowInboxExplainer(const MKTask& task) const
{
    const TodayQuery::Params params = queryParams();
    if (params.shownIn(task) != TodaySection::none)
        return false;
    if (!task.projectId || !task.dueDate)
        return true;
    return params.inboxProjects.contains(*task.projectId);
}

bool TodayModel::isTaskVisibleInTodayMode(const MKTask& task) const
{
    // The lists' own rule, so the explainer never tells of a task the
    // lists show, nor stays silent about one they leave out.
    return queryParams().shownIn(task) != TodaySection::none;
}

void TodayModel::handleTaskVisibilityExplainerAction(TodayTaskVisibilityExplainer::Action action)
{
    switch (action) {
    case TodayTaskVisibilityExplainer::Action::openInbox:
        setViewMode(QStringLiteral("inbox"));
        setShowNoDueDateInInbox(true);
        // The filters that hid the task would hide it in the Inbox too.
        setPriorityFilterRaw(QString());
        setProjectFilterRaw(todayKeys::allProjects);
        break;
    }
}

// ---- footer, rows and navigation ----

TodayModel::FooterFace TodayModel::footerFace() const
{
    FooterFace face;
    const QList<UndoAction>& actions = m_store->undoActions();
    if (actions.isEmpty())
        return face;
    face.showsBanner = true;
    face.message = actions.last().message();
    face.queueCount = int(actions.size());
    face.offersUndoAll = actions.size() >= 2;
    face.newestId = actions.last().id;
    return face;
}

void TodayModel::undoLast()
{
    m_store->undoLastAction();
}
void TodayModel::undoAll()
{
    m_store->undoAllActions();
}

void TodayModel::viewHistory()
{
    if (m_nav)
        m_nav->setSelection(MacSidebarItem::history);
}

void TodayModel::completeWithUndo(const MKTask& task)
{
    m_store->completeTaskWithUndo(task);
}

void TodayModel::handleMacSearchCommand()
{
    if (!m_nav || m_nav->selection() != MacSidebarItem::today)
        return;
    if (!m_nav->pendingSearch())
        return;
    emit searchRequested();
    m_nav->setPendingSearch(false);
}

} // namespace mk
