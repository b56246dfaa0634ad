/*
 * Picks the tasks due by the end of today and those due in the coming days, orders them, and keeps
 * both lists and a count of Inbox rows in step with task changes. rebuild() reads the sources in
 * full and stores the members as ids with a remembered own-list index; apply() then works in a set
 * of changed ids, one by one or by another rebuild, and listed() turns the stored members back
 * into tasks. Membership comes from TodayWindow, order from comparing the keys TodayKeys makes.
 * The tasks handed out are pointers into the sources, so they last no longer than those lists stay
 * unchanged. The Inbox shares and their sum are kept beside the lists and have to follow the same
 * changes.
 */
#include "store/TodayQuery.h"

#include "models/PriorityRank.h"
#include "platform/Calendar.h"
#include "platform/TextUtil.h"
#include "store/TaskMerging.h"
#include "store/TimeOrder.h"

#include <algorithm>
#include <limits>

namespace mk {

// ---- membership ----

TodaySection TodayWindow::sectionOf(bool open, std::optional<qint64> due, bool hidden) const
{
    if (!open || !due || hidden)
        return TodaySection::none;
    // There is no lower bound, so overdue tasks count as today. With tomorrow at 1000, a due of
    // 999 or 5 is today, while 1000 itself is not.
    if (*due < tomorrow.micros)
        return TodaySection::today;
    // The end is exclusive. Without a comingEnd, a task due tomorrow or later is in no section.
    if (comingEnd && *due < comingEnd->micros)
        return TodaySection::coming;
    return TodaySection::none;
}

TodaySection TodayWindow::sectionOf(const MKTask& task, const QSet<QString>& hiddenFromToday) const
{
    const bool hidden = task.projectId && !hiddenFromToday.isEmpty() && hiddenFromToday.contains(*task.projectId);
    return sectionOf(!task.isCompleted && !task.isDeleted,
                     task.dueDate ? std::optional(task.dueDate->micros) : std::nullopt, hidden);
}

// Both edges are day starts counted from now. With comingDays at 3 the end is the start of the
// fourth day after today, so Coming spans the three days that follow today.
TodayWindow TodayWindow::of(const Calendar& calendar, Timestamp now, std::optional<qint64> comingDays)
{
    TodayWindow window{dayStartAfter(calendar, now, 1), std::nullopt};
    // An end that is not after tomorrow is dropped: with comingDays at 0 both edges are the same
    // instant, and comingEnd stays unset instead of marking an empty range.
    if (comingDays)
        if (const Timestamp end = dayStartAfter(calendar, now, *comingDays + 1); window.tomorrow < end)
            window.comingEnd = end;
    return window;
}

// Moves by calendar days and then takes the start of the day reached, so days of 23 or 25 hours
// still give the right edge. If the calendar cannot make the step, the result is now itself, which
// need not be a day start.
Timestamp TodayWindow::dayStartAfter(const Calendar& calendar, Timestamp now, qint64 days)
{
    const auto moved = calendar.adding(CalendarUnit::Day, days, now);
    return moved ? calendar.startOfDay(*moved) : now;
}

// Applies the filter on top of the window. The lists stored by rebuild() and apply() use the
// window alone, so a member of them can still be turned away here.
TodaySection TodayQuery::Params::shownIn(const MKTask& task) const
{
    return filter.passes(task) ? window.sectionOf(task, hiddenFromToday) : TodaySection::none;
}

bool TodayFilter::passes(const MKTask& task) const
{
    if (priority && task.priority != priority)
        return false;
    if (!project)
        return true;
    // The project filter has three states: unset lets tasks of any project through, an empty id
    // asks for tasks without a project, and another id must match exactly.
    if (project->isEmpty())
        return !task.projectId.has_value();
    return task.projectId == *project;
}

// ---- order ----

namespace {

std::weak_ordering byDay(const TodayOrder::Key& a, const TodayOrder::Key& b)
{
    if (a.hasDue != b.hasDue)
        return a.hasDue ? std::weak_ordering::less : std::weak_ordering::greater;
    // Two undated keys are equal here whatever their day field holds, since it is meaningful only
    // together with hasDue.
    if (!a.hasDue)
        return std::weak_ordering::equivalent;
    return a.day <=> b.day;
}

// Timed before untimed, then by time text, sort order and creation.
std::weak_ordering byTime(const TodayOrder::Key& a, const TodayOrder::Key& b)
{
    if ((a.time != nullptr) != (b.time != nullptr))
        return a.time ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.time) {
        // Two well-formed times compare as numbers without reading the texts: "09:30" is 930 and
        // "10:05" is 1005, the same order the texts have. If either time has another shape its
        // clock is negative and both texts are compared instead, so mixed shapes still follow one
        // order.
        if (a.clock >= 0 && b.clock >= 0) {
            if (a.clock != b.clock)
                return a.clock <=> b.clock;
        } else if (const int c = a.time->compare(*b.time); c != 0) {
            return c <=> 0;
        }
    }
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder <=> b.sortOrder;
    return a.createdAt.micros <=> b.createdAt.micros;
}

} // namespace

// The mode's own criterion comes first, then the day, then the time. The dueTime mode leaves the
// day out altogether, so tasks of different days can come out equal there; before() settles such
// ties.
std::weak_ordering TodayOrder::compare(const Key& a, const Key& b, TodaySortMode mode)
{
    switch (mode) {
    case TodaySortMode::dueTime: return byTime(a, b);
    case TodaySortMode::priority:
        if (a.rank != b.rank)
            return a.rank <=> b.rank;
        break;
    case TodaySortMode::title:
        // TodayKeys::of() sets the title pointer in title mode alone, so both keys must have been
        // made for this mode.
        if (const int c = a.title->compare(*b.title); c != 0)
            return c <=> 0;
        break;
    case TodaySortMode::default_:
    case TodaySortMode::dueDate: break;
    }
    if (const auto c = byDay(a, b); c != 0)
        return c;
    return byTime(a, b);
}

// Turns the weak order into a strict one by ending with the place, which differs between ids. That
// makes std::sort give the same result each time although it is not stable, and gives a binary
// search one definite row.
bool TodayOrder::before(const Key& a, const Key& b, TodaySortMode mode, bool dayTies)
{
    if (const auto c = compare(a, b, mode); c != 0)
        return c < 0;
    // This matters in dueTime mode; the other modes have already compared the days by now.
    if (dayTies && a.day != b.day)
        return a.day < b.day;
    return a.place < b.place;
}

// Binary search for the first row that does not come before the key; the rows must already be in
// this order. With 4 rows of which the first three come before the key, mid 2 moves lo to 3, mid 3
// moves hi to 3, and the result is 3. An empty list gives 0 without calling either function.
qsizetype TodayOrder::insertionRow(qsizetype count, const Key& key, TodaySortMode mode, bool dayTies,
                                   const std::function<Key(qsizetype)>& keyAt,
                                   const std::function<TodayPlace(qsizetype)>& placeAt)
{
    qsizetype lo = 0;
    qsizetype hi = count;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        Key row = keyAt(mid);
        bool rowFirst = false;
        if (const auto c = compare(row, key, mode); c != 0) {
            rowFirst = c < 0;
        } else {
            // Finding a place can mean walking the shared lists, so it is asked for only when the
            // rest of the two keys ties.
            row.place = placeAt(mid);
            rowFirst = before(row, key, mode, dayTies);
        }
        if (rowFirst)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- keys ----

bool TodayKeys::follow(const QString& zoneId)
{
    if (zoneId == m_zone)
        return false;
    // Day starts belong to one time zone, so a new zone empties them. The title keys do not depend
    // on the zone and stay.
    m_zone = zoneId;
    m_days.clear();
    return true;
}

// The cache holds days as start and end pairs sorted by start, the end exclusive. The search finds
// the first day starting after t, so the day before it is the only one that can hold t: with days
// 0 to 100 and 100 to 200, t at 150 finds the second. follow() has to be called after a change of
// zone, or starts of the old zone are returned.
qint64 TodayKeys::dayStart(Timestamp t) const
{
    auto it = std::upper_bound(m_days.begin(), m_days.end(), t.micros,
                               [](qint64 micros, const std::pair<qint64, qint64>& day) { return micros < day.first; });
    if (it != m_days.begin() && t.micros < std::prev(it)->second)
        return std::prev(it)->first;
    const Calendar calendar;
    const qint64 start = calendar.startOfDay(t).micros;
    const auto next = calendar.adding(CalendarUnit::Day, 1, Timestamp::fromMicros(start));
    // The end is the next day's start rather than 24 hours on, so short and long days are covered
    // whole. Without a next day the end equals the start, and such an empty range fails the test
    // below and is not stored.
    const qint64 end = next ? calendar.startOfDay(*next).micros : start;
    // A day the calendar cannot end is asked again next time.
    if (start <= t.micros && t.micros < end)
        m_days.insert(it, {start, end});
    return start;
}

// Keys are cached by id together with the title they were made from, so a rename remakes the key
// on next use. The new key replaces the old one in place, and a TodayOrder::Key made earlier for
// the same id then sees the new text through its pointer.
const QByteArray& TodayKeys::titleKey(const MKTask& task) const
{
    auto it = m_titleKeys.find(task.id);
    if (it == m_titleKeys.end())
        it = m_titleKeys.emplace(task.id, std::pair{task.title, TextUtil::localizedCaseInsensitiveSortKey(task.title)})
                 .first;
    else if (it->second.first != task.title)
        it->second = {task.title, TextUtil::localizedCaseInsensitiveSortKey(task.title)};
    return it->second.second;
}

// The key borrows the task's time text and the cached title key by pointer, so the task has to
// outlive it. Without a due date the day keeps its default, and the title key is made in title
// mode alone.
TodayOrder::Key TodayKeys::of(const MKTask& task, TodayPlace place, TodaySortMode mode) const
{
    TodayOrder::Key k;
    k.hasDue = task.dueDate.has_value();
    if (task.dueDate)
        k.day = dayStart(*task.dueDate);
    k.rank = priorityRank(task.priority);
    k.clock = TimeOrder::clockOf(task);
    k.time = task.dueTime ? &*task.dueTime : nullptr;
    k.sortOrder = task.sortOrder;
    k.createdAt = task.createdAt;
    if (mode == TodaySortMode::title)
        k.title = &titleKey(task);
    k.place = place;
    return k;
}

// ---- the query ----

const MKTask* TodayQuery::winnerOf(const Sources& sources, const QString& id)
{
    // The own copy is the first winner, and the first copy in each shared list then challenges the
    // winner so far, in the lists' order. The result is null when no source holds the id.
    const MKTask* kept = nullptr;
    if (const qsizetype at = sources.ownIndex(id); at >= 0)
        kept = &sources.own.at(at);
    for (const QList<MKTask>& list : sources.shared)
        for (const MKTask& t : list)
            if (t.id == id) {
                if (!kept || TaskMerging::shouldPreferTask(t, *kept))
                    kept = &t;
                break;
            }
    return kept;
}

// The own list has ordinal 0 and the shared lists count from 1, so index 4 of the second shared
// list is {2, 4}. An id with an own copy gets its own-list place even when a shared copy wins,
// which keeps ties steady whichever copy is shown.
TodayPlace TodayQuery::placeOf(const Sources& sources, const QString& id)
{
    if (const qsizetype at = sources.ownIndex(id); at >= 0)
        return {0, at};
    qsizetype ordinal = 1;
    for (auto it = sources.shared.cbegin(); it != sources.shared.cend(); ++it, ++ordinal)
        for (qsizetype i = 0; i < it->size(); ++i)
            if (it->at(i).id == id)
                return {ordinal, i};
    // An id found nowhere sorts behind all real places.
    return {std::numeric_limits<qsizetype>::max(), 0};
}

// Starts both lists, the remembered places and the Inbox shares afresh from the sources, with new
// parameters that later calls go on using. The returned tasks are in the same order as the stored
// members.
TodayQuery::Listed TodayQuery::rebuild(const Sources& sources, Params params)
{
    ++m_ownLayoutMoves;
    m_params = std::move(params);
    // The zone is followed before any key is made, since dayStart() answers from the cached days.
    m_keys.follow(Calendar().zoneId());
    m_today.clear();
    m_coming.clear();

    // One copy per id at the place the id first occurs, the preferred copy
    // winning.
    struct Slot {
        const MKTask* task;
        TodayPlace place;
    };
    // Without shared lists every own task is its id's copy: the own list
    // is read once, with no list of copies made beside it.
    std::vector<Slot> merged;
    if (!sources.shared.isEmpty()) {
        merged.reserve(size_t(sources.own.size()));
        for (qsizetype i = 0; i < sources.own.size(); ++i)
            merged.push_back({&sources.own[i], {0, i}});
        QHash<QStringView, size_t> slotOf;
        slotOf.reserve(sources.own.size());
        for (size_t i = 0; i < merged.size(); ++i)
            slotOf.insert(QStringView(merged[i].task->id), i);
        qsizetype ordinal = 1;
        for (auto it = sources.shared.cbegin(); it != sources.shared.cend(); ++it, ++ordinal)
            for (qsizetype i = 0; i < it->size(); ++i) {
                const MKTask& task = it->at(i);
                const auto slot = slotOf.constFind(QStringView(task.id));
                if (slot == slotOf.constEnd()) {
                    // The index is taken before the push, when merged.size() is still the place
                    // the new slot will get.
                    slotOf.insert(QStringView(task.id), merged.size());
                    merged.push_back({&task, {ordinal, i}});
                } else if (TaskMerging::shouldPreferTask(task, *merged[*slot].task)) {
                    merged[*slot].task = &task;
                }
            }
    }

    // The members found, then ordered by moving indices rather than keys.
    std::vector<std::pair<TodayOrder::Key, const MKTask*>> found[2];
    // The window alone decides here and the filter is not asked. The comparison used as an index
    // puts today's tasks in found[0] and the coming ones in found[1].
    const auto weigh = [&](const MKTask& task, TodayPlace place) {
        const TodaySection section = m_params.window.sectionOf(task, m_params.hiddenFromToday);
        if (section != TodaySection::none)
            found[section == TodaySection::coming].emplace_back(m_keys.of(task, place, m_params.mode), &task);
    };
    if (sources.shared.isEmpty())
        for (qsizetype i = 0; i < sources.own.size(); ++i)
            weigh(sources.own[i], {0, i});
    // merged is empty when there are no shared lists, so this loop and the one above do not weigh
    // a task twice.
    for (const Slot& slot : merged)
        weigh(*slot.task, slot.place);
    const TodaySortMode mode = m_params.mode;
    Listed listed;
    for (const bool isComing : {false, true}) {
        const auto& members = found[isComing];
        std::vector<quint32> order(members.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        // Days break ties in Coming but not in Today. In dueTime mode two tasks at 09:00 with
        // equal sort order and creation go by day in Coming and by place in Today.
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            return TodayOrder::before(members[a].first, members[b].first, mode, isComing);
        });
        std::vector<Member>& list = isComing ? m_coming : m_today;
        std::vector<const MKTask*>& tasks = isComing ? listed.coming : listed.today;
        list.reserve(order.size());
        tasks.reserve(order.size());
        for (const quint32 i : order) {
            const TodayPlace& at = members[i].first.place;
            // The last value is the id's own-list index, or -1 when its place is in a shared list.
            // The hash is kept so that later searches can compare numbers before texts.
            list.push_back({members[i].second->id, qHash(members[i].second->id), at.first == 0 ? at.second : -1});
            tasks.push_back(members[i].second);
        }
    }
    // The indices were read just now, so no member can be off its remembered place.
    m_drift = 0;
    recountShares(sources);
    return listed;
}

// Looks outward from the remembered index as far as m_drift allows and remembers where it found
// the task. With an index of 10 and a drift of 2 it tries 10, then 9 and 11, then 8 and 12.
// listed() refreshes the places first when the drift is large, which keeps this loop short.
const MKTask* TodayQuery::ownCopyOf(const Sources& sources, Member& member) const
{
    if (member.at < 0)
        return nullptr;
    const qsizetype count = sources.own.size();
    for (qsizetype d = 0; d <= m_drift; ++d)
        for (const qsizetype at : {member.at - d, member.at + d})
            if (at >= 0 && at < count && sources.own[at].id == member.id) {
                member.at = at;
                return &sources.own[at];
            }
    // Not where it could have moved: asked of the store.
    member.at = sources.ownIndex(member.id);
    return member.at >= 0 ? &sources.own.at(member.at) : nullptr;
}

// Writes the present index of the members in one walk of the own list, after which the drift can
// return to 0. A member the walk does not meet keeps -1, which ownCopyOf() reads as having no own
// copy.
void TodayQuery::refreshPlaces(const Sources& sources)
{
    QHash<QStringView, Member*> byId;
    byId.reserve(qsizetype(m_today.size() + m_coming.size()));
    for (std::vector<Member>* list : {&m_today, &m_coming})
        for (Member& m : *list) {
            m.at = -1;
            byId.insert(QStringView(m.id), &m);
        }
    for (qsizetype i = 0; i < sources.own.size() && !byId.isEmpty(); ++i)
        if (const auto it = byId.constFind(QStringView(sources.own[i].id)); it != byId.constEnd())
            (*it)->at = i;
    m_drift = 0;
}

// Resolves the stored members in their stored order and sorts nothing, so a changed task has to go
// through apply() or rebuild() first. The members' remembered indices are updated on the way.
TodayQuery::Listed TodayQuery::listed(const Sources& sources)
{
    // Looking up tens of thousands of ids one by one costs more than one
    // walk of the own list.
    constexpr qsizetype kDriftLimit = 32;
    if (m_drift > kDriftLimit)
        refreshPlaces(sources);
    // Each shared id's copies in the projects' order, weighed as
    // winnerOf() weighs them, without walking the shared lists per member.
    QHash<QStringView, std::pair<bool, const MKTask*>> sharedWinner;
    for (const QList<MKTask>& list : sources.shared) {
        QSet<QStringView> inList;
        for (const MKTask& t : list) {
            if (inList.contains(QStringView(t.id)))
                continue;
            inList.insert(QStringView(t.id));
            auto& [weighed, kept] = sharedWinner[QStringView(t.id)];
            // The own copy is looked up once, at the id's first shared copy. It can be missing, so
            // a flag and not a null pointer tells whether the lookup was made.
            if (!weighed) {
                const qsizetype at = sources.ownIndex(t.id);
                kept = at >= 0 ? &sources.own.at(at) : nullptr;
                weighed = true;
            }
            if (!kept || TaskMerging::shouldPreferTask(t, *kept))
                kept = &t;
        }
    }
    Listed out;
    for (const auto& [members, tasks] : {std::pair{&m_today, &out.today}, std::pair{&m_coming, &out.coming}}) {
        tasks->reserve(members->size());
        for (Member& m : *members) {
            // An id with a shared copy was settled above, with its own copy weighed in; the others
            // have just the own copy to find.
            const MKTask* t = nullptr;
            if (const auto it = sharedWinner.isEmpty() ? sharedWinner.constEnd()
                                                       : sharedWinner.constFind(QStringView(m.id));
                it != sharedWinner.constEnd())
                t = it->second;
            else
                t = ownCopyOf(sources, m);
            // Every member stands for a task the sources hold.
            Q_ASSERT(t);
            // Q_ASSERT does nothing in builds without assertions, where a member without a task is
            // left out of the result.
            if (t)
                tasks->push_back(t);
        }
    }
    return out;
}

void TodayQuery::take(const QSet<QString>& ids)
{
    // A few ids are looked for; many are weighed in one pass.
    constexpr qsizetype kFewIds = 8;
    if (ids.size() > kFewIds) {
        for (std::vector<Member>* list : {&m_today, &m_coming})
            std::erase_if(*list, [&](const Member& m) { return ids.contains(m.id); });
        return;
    }
    // An id is a member of one list at most: the search ends where it is
    // found.
    for (const QString& id : ids) {
        // Comparing hashes first spares the text comparison for nearly all rows that do not match.
        const size_t hash = qHash(id);
        for (std::vector<Member>* list : {&m_today, &m_coming}) {
            const auto row = std::find_if(list->begin(), list->end(),
                                          [&](const Member& m) { return m.hash == hash && m.id == id; });
            if (row != list->end()) {
                list->erase(row);
                break;
            }
        }
    }
}

// Inserts one member by binary search. The id must not be in the list already and the other
// members must be in order, which is why apply() takes out all changed ids before it places any.
void TodayQuery::place(const Sources& sources, const MKTask& task, TodaySection section)
{
    std::vector<Member>& list = listOf(section);
    const TodaySortMode mode = m_params.mode;
    const qsizetype row = TodayOrder::insertionRow(
        qsizetype(list.size()), m_keys.of(task, placeOf(sources, task.id), mode), mode, section == TodaySection::coming,
        [&](qsizetype i) {
            // Every member stands for a task the sources hold.
            const MKTask* member = winnerOf(sources, list[size_t(i)].id);
            Q_ASSERT(member);
            return member ? m_keys.of(*member, {}, mode) : TodayOrder::Key{};
        },
        [&](qsizetype i) { return placeOf(sources, list[size_t(i)].id); });
    list.insert(list.begin() + row, Member{task.id, qHash(task.id), sources.ownIndex(task.id)});
    ++m_placedOneByOne;
}

// Checks the task's present key against its two neighbours alone: the rest of the list is sorted
// and unchanged, so standing between them is enough. This holds for a single changed id, as with
// several a neighbour might itself be out of place. A task not yet in this section's list gives
// false, so one that changes section is taken out and placed anew.
bool TodayQuery::staysInPlace(const Sources& sources, const MKTask& task, TodaySection section) const
{
    const std::vector<Member>& list = section == TodaySection::today ? m_today : m_coming;
    const size_t hash = qHash(task.id);
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Member& m) { return m.hash == hash && m.id == task.id; });
    if (it == list.end())
        return false;
    const TodaySortMode mode = m_params.mode;
    const bool coming = section == TodaySection::coming;
    const auto keyOf = [&](const MKTask& t) { return m_keys.of(t, placeOf(sources, t.id), mode); };
    const TodayOrder::Key key = keyOf(task);
    // The flag tells on which side the neighbour stands and so which key has to come first. A
    // neighbour that no source holds gives false, which sends the task through the full placing.
    const auto orders = [&](auto neighbour, bool neighbourFirst) {
        const MKTask* other = winnerOf(sources, neighbour->id);
        if (!other)
            return false;
        return neighbourFirst ? TodayOrder::before(keyOf(*other), key, mode, coming)
                              : TodayOrder::before(key, keyOf(*other), mode, coming);
    };
    return (it == list.begin() || orders(std::prev(it), true)) &&
           (std::next(it) == list.end() || orders(std::next(it), false));
}

// Brings the lists and the Inbox shares in line with sources that have already changed, and
// returns the section each named id is in now. An id that is gone, completed, undated or hidden
// gets none. Changed tasks have to be named in ids, as the others are taken to be in order still.
QHash<QString, TodaySection> TodayQuery::apply(const Sources& sources, const QSet<QString>& ids, OwnMoves ownMoves)
{
    // Each id placed alone is searched for and moves the members behind
    // it: past a share of the tasks one sorted rebuild costs less, and gives
    // the same lists.
    if (qsizetype(ids.size()) > std::max<qsizetype>(kFewestRebuiltIds, sources.own.size() / 16)) {
        // With 32,000 own tasks the share is 2,000 ids, unless kFewestRebuiltIds is higher. The
        // rebuild also resets the drift and recounts the shares, so none of the steps below are
        // needed.
        rebuild(sources, Params(m_params));
        QHash<QString, TodaySection> sections;
        sections.reserve(ids.size());
        for (const QString& id : ids) {
            const MKTask* t = winnerOf(sources, id);
            sections.insert(id, t ? m_params.window.sectionOf(*t, m_params.hiddenFromToday) : TodaySection::none);
        }
        return sections;
    }
    // Places met before this change are off by no more than what it moved.
    constexpr qsizetype kUnknown = std::numeric_limits<qsizetype>::max() / 2;
    // Without the moves nothing is known of where own tasks went, so the drift goes past the limit
    // in listed() and its next call walks the own list. Half the largest value leaves room to add
    // to it without overflow.
    if (!ownMoves) {
        m_drift = kUnknown;
        ++m_ownLayoutMoves;
    } else
        for (const LayoutStep& step : *ownMoves) {
            // Two places removed and one inserted add 3 to the drift, since a task left in the
            // list cannot shift further than that.
            const qsizetype moved = qsizetype(step.removed.size() + step.inserted.size());
            m_drift = std::min(kUnknown, m_drift + moved);
            m_ownLayoutMoves += quint64(moved);
        }
    // This comes before the early return below because an edit that keeps its row, such as a
    // change of project, can still alter the Inbox count.
    followShares(sources, ids, ownMoves);
    // One task edited without leaving its place, as most edits are: nothing
    // moves.
    if (ids.size() == 1) {
        const QString& id = *ids.cbegin();
        const MKTask* t = winnerOf(sources, id);
        const TodaySection section = t ? m_params.window.sectionOf(*t, m_params.hiddenFromToday) : TodaySection::none;
        if (section != TodaySection::none && staysInPlace(sources, *t, section))
            return {{id, section}};
    }
    // All changed ids leave before the first is placed. place() reads keys from the present
    // sources, so a changed member still in its old row would break the order its search relies
    // on.
    take(ids);
    QHash<QString, TodaySection> sections;
    sections.reserve(ids.size());
    for (const QString& id : ids) {
        const MKTask* t = winnerOf(sources, id);
        const TodaySection section = t ? m_params.window.sectionOf(*t, m_params.hiddenFromToday) : TodaySection::none;
        sections.insert(id, section);
        if (section != TodaySection::none)
            place(sources, *t, section);
    }
    return sections;
}

// ---- the Inbox count ----

namespace {

// A shared project's copy of a task, with the project's ordinal among the
// shared lists and the copy's index in its list.
struct SharedCopy {
    // Points at the key in the shared map. sharedCopiesByID() compares this address to tell
    // whether two copies come from the same project.
    const QString* project;
    const MKTask* task;
    // Counts from 0, unlike the ordinals of placeOf(); inboxRowsOf() adds the offset when it makes
    // a place.
    qsizetype ordinal;
    qsizetype index;
};

// Null counts as not open, so a missing own copy can be passed in as it is.
bool isOpen(const MKTask* t)
{
    return t && !t->isCompleted && !t->isDeleted;
}

// A row of an Inbox section: the copy it shows and its place among the
// section's rows before they are ordered (the order of ties).
struct InboxRow {
    const MKTask* task = nullptr;
    TodayPlace place;
};

// The Inbox's rows of one task id, from its own copy and each shared
// project's (in the projects' order). The Inbox holds the open copy without
// a project or in an Inbox project, the own one first (`member`). Without
// undated work apart, Needs Filing shows it when the filters keep it; with
// it apart, a dated one goes there and an undated one to No Due Date, which
// also holds an undated own copy of any project not hidden from the Inbox,
// else the first such shared copy, each as the filters keep it. The places
// are where the walk over the own list, then each shared Inbox list, then
// (for No Due Date) the own list and each shared list again meets each row.
struct InboxRows {
    std::optional<InboxRow> member;
    std::optional<InboxRow> needsFiling;
    // Two rows arise when an undated own copy is in a project outside the Inbox and an undated
    // shared copy is in an Inbox project. The first undatedRows entries are filled.
    InboxRow noDueDate[2];
    int undatedRows = 0;

    // How many rows the Inbox count stands for: the plain Inbox counts every
    // member, filtered or not.
    quint8 share(bool separateUndated) const
    {
        return quint8(separateUndated ? int(needsFiling.has_value()) + undatedRows : int(member.has_value()));
    }
};

// ownAt and sharedLists go into the places and do not affect which rows are chosen. With 2 shared
// lists the ordinals are 0 for the own list, 1 and 2 for the shared Inbox lists, 3 for the second
// reading of the own list, and 4 and 5 for that of the shared lists.
InboxRows inboxRowsOf(const MKTask* own, qsizetype ownAt, std::span<const SharedCopy> shared, qsizetype sharedLists,
                      const TodayQuery::Params& params)
{
    const QSet<QString>& inbox = params.inboxProjects;
    InboxRows rows;
    if (isOpen(own) && (!own->projectId || inbox.contains(*own->projectId)))
        rows.member = InboxRow{own, {0, ownAt}};
    // Runs only if the own copy did not qualify and stops at the first project that does. The
    // project the list belongs to decides here, not the projectId the copy carries.
    for (size_t i = 0; !rows.member && i < shared.size(); ++i)
        if (inbox.contains(*shared[i].project) && isOpen(shared[i].task))
            rows.member = InboxRow{shared[i].task, {1 + shared[i].ordinal, shared[i].index}};
    const bool memberShown = rows.member && params.filter.passes(*rows.member->task);
    if (!params.separateUndated) {
        if (memberShown)
            rows.needsFiling = rows.member;
        return rows;
    }
    if (memberShown && rows.member->task->dueDate)
        rows.needsFiling = rows.member;
    else if (memberShown)
        rows.noDueDate[rows.undatedRows++] = *rows.member;
    // Set when No Due Date already shows the member, so that the walk over the shared copies adds
    // no further row for the id.
    bool seen = memberShown && !rows.member->task->dueDate;
    if (isOpen(own) && !own->dueDate && own->projectId && !inbox.contains(*own->projectId) &&
        !params.hiddenFromInbox.contains(*own->projectId) && params.filter.passes(*own)) {
        // This cannot repeat the member's row: an own copy is a member without a project or in an
        // Inbox project, and this one is in a project outside the Inbox.
        rows.noDueDate[rows.undatedRows++] = InboxRow{own, {1 + sharedLists, ownAt}};
        seen = true;
    }
    for (const SharedCopy& copy : shared) {
        if (seen)
            break;
        if (params.hiddenFromInbox.contains(*copy.project) || !isOpen(copy.task) || copy.task->dueDate)
            continue;
        // Set before the filter is asked, so the first suitable shared copy settles the matter: if
        // the filter turns it away, copies in later projects are not tried.
        seen = true;
        if (params.filter.passes(*copy.task))
            rows.noDueDate[rows.undatedRows++] = InboxRow{copy.task, {2 + sharedLists + copy.ordinal, copy.index}};
    }
    return rows;
}

quint8 shareOf(const MKTask* own, std::span<const SharedCopy> shared, const TodayQuery::Params& params)
{
    // The places do not count.
    return inboxRowsOf(own, 0, shared, 0, params).share(params.separateUndated);
}

// Walks the shared lists for a single id and takes the first copy in each. The result points into
// the sources.
std::vector<SharedCopy> sharedCopiesOf(const TodayQuery::Sources& sources, const QString& id)
{
    std::vector<SharedCopy> copies;
    qsizetype ordinal = 0;
    for (auto it = sources.shared.cbegin(); it != sources.shared.cend(); ++it, ++ordinal)
        for (qsizetype i = 0; i < it->size(); ++i)
            if (it->at(i).id == id) {
                copies.push_back({&it.key(), &it->at(i), ordinal, i});
                break;
            }
    return copies;
}

// Each id's shared copies, first copy per project, in the projects' order:
// most ids have none.
QHash<QStringView, std::vector<SharedCopy>> sharedCopiesByID(const TodayQuery::Sources& sources)
{
    QHash<QStringView, std::vector<SharedCopy>> sharedOf;
    qsizetype ordinal = 0;
    for (auto it = sources.shared.cbegin(); it != sources.shared.cend(); ++it, ++ordinal)
        for (qsizetype i = 0; i < it->size(); ++i) {
            const MKTask& t = it->at(i);
            std::vector<SharedCopy>& copies = sharedOf[QStringView(t.id)];
            // The lists are walked one after another, so a repeated id within a list finds its own
            // project at the back and is skipped.
            if (copies.empty() || copies.back().project != &it.key())
                copies.push_back({&it.key(), &t, ordinal, i});
        }
    return sharedOf;
}

} // namespace

quint8 TodayQuery::inboxShareOf(const Sources& sources, const QString& id) const
{
    const qsizetype at = sources.ownIndex(id);
    const std::vector<SharedCopy> shared = sharedCopiesOf(sources, id);
    return shareOf(at >= 0 ? &sources.own.at(at) : nullptr, shared, m_params);
}

// Sets three values that have to agree: m_ownShares with one entry for each own-list index,
// m_otherShares with the nonzero shares of ids that have no own copy, and m_inboxCount as the sum
// of both.
void TodayQuery::recountShares(const Sources& sources)
{
    const QList<MKTask>& own = sources.own;
    m_ownShares.assign(size_t(own.size()), 0);
    m_otherShares.clear();
    m_inboxCount = 0;
    const QHash<QStringView, std::vector<SharedCopy>> sharedOf = sharedCopiesByID(sources);
    for (qsizetype i = 0; i < own.size(); ++i) {
        const auto copies = sharedOf.isEmpty() ? sharedOf.constEnd() : sharedOf.constFind(QStringView(own[i].id));
        const quint8 share = shareOf(&own[i], copies == sharedOf.constEnd() ? std::span<const SharedCopy>() : *copies,
                                     m_params);
        m_ownShares[size_t(i)] = share;
        m_inboxCount += share;
    }
    for (auto it = sharedOf.cbegin(); it != sharedOf.cend(); ++it) {
        const QString id = it.key().toString();
        // Ids with an own copy were counted by index above, shared copies included.
        if (sources.ownIndex(id) >= 0)
            continue;
        if (const quint8 share = shareOf(nullptr, *it, m_params); share > 0) {
            m_otherShares.insert(id, share);
            m_inboxCount += share;
        }
    }
}

// Updates the shares for the named ids alone where it can. It recounts everything when there are
// no moves, when a step does not apply, or when the shares end up with another length than the own
// list, since an index would then mean the wrong task.
void TodayQuery::followShares(const Sources& sources, const QSet<QString>& ids, OwnMoves ownMoves)
{
    if (!ownMoves) {
        recountShares(sources);
        return;
    }
    // The places first, every step in turn, each emptied place's share
    // leaving the sum; then the shares of the named and the newly placed
    // ids, read where they are now.
    QSet<QString> named = ids;
    for (const LayoutStep& step : *ownMoves) {
        // These shares leave the sum before apply() removes their entries. The indices refer to
        // the shares as the earlier steps left them, so the steps have to be taken in order.
        for (const qsizetype at : step.removed)
            if (size_t(at) < m_ownShares.size())
                m_inboxCount -= m_ownShares[size_t(at)];
        if (!step.apply(m_ownShares, quint8(0))) {
            // The sum may already be partly reduced here, which does no harm as the recount starts
            // it from 0.
            recountShares(sources);
            return;
        }
        for (const QString& id : step.touched)
            named.insert(id);
    }
    if (m_ownShares.size() != size_t(sources.own.size())) {
        recountShares(sources);
        return;
    }
    for (const QString& id : std::as_const(named)) {
        const quint8 share = inboxShareOf(sources, id);
        // An id may have gained or lost its own copy, so its old share outside the own list is
        // removed first and the new one is then stored where the id belongs now.
        if (const auto other = m_otherShares.find(id); other != m_otherShares.end()) {
            m_inboxCount -= *other;
            m_otherShares.erase(other);
        }
        if (const qsizetype at = sources.ownIndex(id); at >= 0) {
            // Only the difference goes into the sum: a share rising from 0 to 1 adds 1, and one
            // falling from 2 to 0 takes away 2.
            m_inboxCount += share - m_ownShares[size_t(at)];
            m_ownShares[size_t(at)] = share;
        } else if (share > 0) {
            m_otherShares.insert(id, share);
            m_inboxCount += share;
        }
    }
}

// Gathers the rows id by id, first for the own tasks with their shared copies, then for ids found
// in shared lists alone. It uses the parameters of the last rebuild() and the same inboxRowsOf()
// as the count, so sections and count follow the same rules.
TodayQuery::InboxSections TodayQuery::inboxSections(const Sources& sources) const
{
    const QHash<QStringView, std::vector<SharedCopy>> sharedOf = sharedCopiesByID(sources);
    const qsizetype sharedLists = sources.shared.size();
    std::vector<InboxRow> all;
    std::vector<InboxRow> needsFiling;
    std::vector<InboxRow> noDueDate;
    const auto take = [&](const InboxRows& rows) {
        if (rows.member)
            all.push_back(*rows.member);
        if (rows.needsFiling)
            needsFiling.push_back(*rows.needsFiling);
        for (int i = 0; i < rows.undatedRows; ++i)
            noDueDate.push_back(rows.noDueDate[i]);
    };
    const auto copiesOf = [&](QStringView id) {
        const auto it = sharedOf.isEmpty() ? sharedOf.constEnd() : sharedOf.constFind(id);
        return it == sharedOf.constEnd() ? std::span<const SharedCopy>() : std::span<const SharedCopy>(*it);
    };
    for (qsizetype i = 0; i < sources.own.size(); ++i)
        take(inboxRowsOf(&sources.own[i], i, copiesOf(QStringView(sources.own[i].id)), sharedLists, m_params));
    for (auto it = sharedOf.cbegin(); it != sharedOf.cend(); ++it)
        if (sources.ownIndex(it.key().toString()) < 0)
            take(inboxRowsOf(nullptr, -1, *it, sharedLists, m_params));

    // The Inbox in the walk's order; each section in the Today order, ties
    // in the walk's.
    const TodaySortMode mode = m_params.mode;
    // The ids outside the own list come in hash order, which is arbitrary; sorting by place
    // restores the order of the walk.
    const auto byPlace = [](const InboxRow& a, const InboxRow& b) { return a.place < b.place; };
    std::sort(all.begin(), all.end(), byPlace);
    InboxSections out;
    out.all.reserve(all.size());
    for (const InboxRow& row : all)
        out.all.push_back(row.task);
    for (const auto& [rows, tasks] :
         {std::pair{&needsFiling, &out.needsFiling}, std::pair{&noDueDate, &out.noDueDate}}) {
        std::vector<std::pair<TodayOrder::Key, const MKTask*>> keyed;
        keyed.reserve(rows->size());
        for (const InboxRow& row : *rows)
            keyed.emplace_back(m_keys.of(*row.task, row.place, mode), row.task);
        // Days do not break ties here, so in dueTime mode rows equal in time, sort order and
        // creation go by place even when their days differ.
        std::sort(keyed.begin(), keyed.end(),
                  [&](const auto& a, const auto& b) { return TodayOrder::before(a.first, b.first, mode, false); });
        tasks->reserve(keyed.size());
        for (const auto& k : keyed)
            tasks->push_back(k.second);
    }
    return out;
}

// Gives the rows inboxSections() would gather for this one id. The places are numbered with the
// full count of shared lists, so they can be compared with those of other ids from the same
// sources.
TodayQuery::InboxRowsOfId TodayQuery::inboxRowsOfId(const Sources& sources, const QString& id) const
{
    const qsizetype at = sources.ownIndex(id);
    const std::vector<SharedCopy> shared = sharedCopiesOf(sources, id);
    // Without an own copy the index is -1, but no row takes it, as a null own copy is not open.
    const InboxRows rows = inboxRowsOf(at >= 0 ? &sources.own[at] : nullptr, at, shared, sources.shared.size(),
                                       m_params);
    InboxRowsOfId out;
    if (rows.member)
        out.member = InboxRowsOfId::Row{rows.member->task, rows.member->place};
    if (rows.needsFiling)
        out.needsFiling = InboxRowsOfId::Row{rows.needsFiling->task, rows.needsFiling->place};
    for (int i = 0; i < rows.undatedRows; ++i)
        out.noDueDate.push_back({rows.noDueDate[i].task, rows.noDueDate[i].place});
    return out;
}

} // namespace mk
