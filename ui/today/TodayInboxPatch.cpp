// The Inbox's sections while they show: taken from the query once, then
// patched at the ids each change names (invariant 5 of TodayModel.h).

#include "platform/Calendar.h"
#include "store/KeptTodayQuery.h"
#include "store/ListShift.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"

#include <QHashFunctions>
#include <algorithm>

namespace mk {

namespace {

// A held section: the copies shown and their ids' hashes, row by row.
struct HeldSection {
    QList<MKTask>& tasks;
    std::vector<size_t>& hashes;

    qsizetype rowOf(const QString& id, size_t hash) const
    {
        for (size_t r = 0; r < hashes.size(); ++r)
            if (hashes[r] == hash && tasks[qsizetype(r)].id == id)
                return qsizetype(r);
        return -1;
    }
    void remove(qsizetype row)
    {
        ListShift::remove(tasks, row);
        hashes.erase(hashes.begin() + row);
    }
    void insert(qsizetype row, const MKTask& task, size_t hash)
    {
        ListShift::insert(tasks, row, task);
        hashes.insert(hashes.begin() + row, hash);
    }
};

// The row an id holds in a section, by its value among the id's rows: an
// id holds at most one row per section but in No Due Date, whose two rows
// of one id differ in their project.
std::optional<TodayQuery::InboxRowsOfId::Row> rowShowing(const std::vector<TodayQuery::InboxRowsOfId::Row>& rows,
                                                         const MKTask& shown)
{
    for (const auto& row : rows)
        if (*row.task == shown)
            return row;
    if (!rows.empty())
        return rows.front();
    return std::nullopt;
}

} // namespace

void TodayModel::takeInboxSections(const TodayQuery& query)
{
    const TodayQuery::InboxSections inbox = query.inboxSections(sources());
    const auto copied = [](const std::vector<const MKTask*>& tasks, std::vector<size_t>& hashes) {
        QList<MKTask> out;
        out.reserve(qsizetype(tasks.size()));
        hashes.reserve(tasks.size());
        for (const MKTask* t : tasks) {
            out.append(*t);
            hashes.push_back(qHash(t->id));
        }
        return out;
    };
    m_needsFiling = copied(inbox.needsFiling, m_needsFilingHashes);
    m_noDueDate = copied(inbox.noDueDate, m_noDueDateHashes);
    m_allInbox = copied(inbox.all, m_allInboxHashes);
    // An id with two rows (a shared copy in an Inbox project beside the own
    // copy in another): the entries' comparison by id is laid out afresh.
    std::vector<size_t> rowHashes = m_needsFilingHashes;
    rowHashes.insert(rowHashes.end(), m_noDueDateHashes.begin(), m_noDueDateHashes.end());
    std::sort(rowHashes.begin(), rowHashes.end());
    m_inboxIdTwice = std::adjacent_find(rowHashes.begin(), rowHashes.end()) != rowHashes.end();
}

bool TodayModel::patchInbox(const QSet<QString>& ids)
{
    if (!m_patchable || m_inboxIdTwice || isTodayMode() || !m_store->tasksWhole() || !m_kept->isFollowing())
        return false;
    const TodayQuery& query = m_kept->current();
    if (Calendar().zoneId() != query.keys().zoneId() || !(queryParams() == m_patchParams) ||
        !(query.params() == m_patchParams))
        return false;
    const qsizetype held = m_needsFiling.size() + m_noDueDate.size();
    // Past a share of the rows, one walk of the lists costs less than a
    // search per id.
    if (ids.size() > std::max<qsizetype>(64, held / 16))
        return false;
    const bool separate = m_patchParams.separateUndated;
    if (m_entries.size() != held + (separate ? int(!m_needsFiling.isEmpty()) + int(!m_noDueDate.isEmpty()) : 0) + 1)
        return false; // the zero screen shows
    if (ids.isEmpty())
        return true;

    const TodayQuery::Sources from = sources();
    const TodaySortMode mode = m_patchParams.mode;
    const TodayKeys& keys = query.keys();
    HeldSection all{m_allInbox, m_allInboxHashes};
    HeldSection needsFiling{m_needsFiling, m_needsFilingHashes};
    HeldSection noDueDate{m_noDueDate, m_noDueDateHashes};

    struct Step {
        QString id;
        size_t hash = 0;
        TodayQuery::InboxRowsOfId rows;
        qsizetype oldEntry = -1;
        TodayEntry oldShown; // its entry before, its task a copy of the value
        MKTask oldValue;
        qsizetype newEntry = -1;
    };
    // Where a row's entry stands. The headers stay while the entries are
    // patched (a section coming or going lays them out again), also while a
    // section is empty between taking its rows out and putting them back.
    const qsizetype nfHeader = separate && !m_needsFiling.isEmpty();
    const qsizetype nddHeader = separate && !m_noDueDate.isEmpty();
    const auto entryOf = [&](qsizetype nfRow, qsizetype nddRow) {
        if (nfRow >= 0)
            return nfHeader + nfRow;
        if (nddRow >= 0)
            return nfHeader + m_needsFiling.size() + nddHeader + nddRow;
        return qsizetype(-1);
    };
    std::vector<Step> steps;
    steps.reserve(size_t(ids.size()));
    qsizetype nfAfter = m_needsFiling.size();
    qsizetype nddAfter = m_noDueDate.size();
    for (const QString& id : ids) {
        Step step;
        step.id = id;
        step.hash = qHash(id);
        step.rows = query.inboxRowsOfId(from, id);
        // An id with two rows is taken afresh, with every section (held
        // sections hold none).
        if (step.rows.noDueDate.size() + size_t(step.rows.needsFiling.has_value()) > 1)
            return false;
        const qsizetype nfRow = needsFiling.rowOf(id, step.hash);
        const qsizetype nddRow = noDueDate.rowOf(id, step.hash);
        step.oldEntry = entryOf(nfRow, nddRow);
        if (step.oldEntry >= 0) {
            step.oldValue = *m_entries[step.oldEntry].task;
            step.oldShown = m_entries[step.oldEntry];
        }
        nfAfter += qsizetype(step.rows.needsFiling.has_value()) - qsizetype(nfRow >= 0);
        nddAfter += qsizetype(step.rows.noDueDate.size()) - qsizetype(nddRow >= 0);
        steps.push_back(std::move(step));
    }
    for (Step& step : steps)
        step.oldShown.task = &step.oldValue;
    // A section coming or going moves its header, and the zero screen may
    // come: laid out again.
    const bool relayout = (m_needsFiling.isEmpty() != (nfAfter == 0)) || (m_noDueDate.isEmpty() != (nddAfter == 0));
    // The entries point into the sections: laid out again, the old ones are
    // compared with the new, so their tasks stay alive until then.
    using Retired = std::tuple<QList<MKTask>, QList<MKTask>>;
    [[maybe_unused]] const Retired retired = relayout ? Retired(m_needsFiling, m_noDueDate) : Retired();

    // Out with every named id's rows, highest first, each section and its
    // entries alike.
    for (const auto& [section, isNf] : {std::pair{&needsFiling, true}, std::pair{&noDueDate, false}}) {
        std::vector<qsizetype> rows;
        for (const Step& step : steps)
            if (const qsizetype r = section->rowOf(step.id, step.hash); r >= 0)
                rows.push_back(r);
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const qsizetype r : rows) {
            if (!relayout) {
                ListShift::remove(m_entries, isNf ? entryOf(r, -1) : entryOf(-1, r));
                ++m_entriesLayout;
            }
            section->remove(r);
        }
    }
    for (const Step& step : steps)
        if (const qsizetype r = all.rowOf(step.id, step.hash); r >= 0)
            all.remove(r);

    // Then each row in again where the query's order puts it: the rows it
    // meets were not named, so each holds the value it held and its place
    // is asked of the query as it stands.
    const auto placeIn = [&](const HeldSection& section, qsizetype i, bool isNf) {
        const MKTask& shown = section.tasks[i];
        const TodayQuery::InboxRowsOfId rows = query.inboxRowsOfId(from, shown.id);
        const auto row = isNf ? rows.needsFiling : rowShowing(rows.noDueDate, shown);
        Q_ASSERT(row);
        return row ? row->place : TodayPlace{};
    };
    const auto putBack = [&](HeldSection& section, const TodayQuery::InboxRowsOfId::Row& row, size_t hash, bool isNf) {
        const qsizetype at = TodayOrder::insertionRow(
            section.tasks.size(), keys.of(*row.task, row.place, mode), mode, false,
            [&](qsizetype i) { return keys.of(section.tasks[i], {}, mode); },
            [&](qsizetype i) { return placeIn(section, i, isNf); });
        section.insert(at, *row.task, hash);
        if (!relayout) {
            ListShift::insert(
                m_entries, isNf ? entryOf(at, -1) : entryOf(-1, at),
                TodayEntry(TodayEntry::Kind::row, row.task->id, nullptr, !isNf && row.task->projectId.has_value()));
            ++m_entriesLayout;
        }
    };
    for (const Step& step : steps) {
        if (step.rows.needsFiling)
            putBack(needsFiling, *step.rows.needsFiling, step.hash, true);
        for (const auto& row : step.rows.noDueDate)
            putBack(noDueDate, row, step.hash, false);
        if (step.rows.member) {
            // The Inbox in the walk's order.
            qsizetype lo = 0;
            qsizetype hi = all.tasks.size();
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                const auto member = query.inboxRowsOfId(from, all.tasks[mid].id).member;
                Q_ASSERT(member);
                if (member && member->place < step.rows.member->place)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            all.insert(lo, *step.rows.member->task, step.hash);
        }
    }
    ++m_inboxPatches;
    setInboxCount(query.inboxCount());
    if (relayout) {
        rebuildEntries();
        return true;
    }

    // The row entries, in order, are the sections' rows.
    qsizetype next = 0;
    for (TodayEntry& e : m_entries)
        if (e.kind == TodayEntry::Kind::row) {
            e.task = next < m_needsFiling.size() ? &m_needsFiling[next] : &m_noDueDate[next - m_needsFiling.size()];
            ++next;
        }

    // What a full comparison of the entries would find, as in patchTasks().
    std::vector<std::pair<qsizetype, QString>> added;
    std::vector<std::pair<qsizetype, QString>> changed;
    std::vector<std::pair<qsizetype, QString>> removed;
    for (Step& step : steps) {
        step.newEntry = entryOf(needsFiling.rowOf(step.id, step.hash), noDueDate.rowOf(step.id, step.hash));
        const QString entryId = TodayEntry(TodayEntry::Kind::row, step.id).id();
        if (step.oldEntry >= 0 && step.newEntry < 0)
            removed.emplace_back(step.oldEntry, entryId);
        else if (step.oldEntry < 0 && step.newEntry >= 0)
            added.emplace_back(step.newEntry, entryId);
        else if (step.oldEntry >= 0 && !(step.oldShown == m_entries[step.newEntry]))
            changed.emplace_back(step.newEntry, entryId);
    }
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    for (const Step& step : steps)
        if (step.oldEntry >= 0 && step.newEntry >= 0)
            kept.emplace_back(step.oldEntry, step.newEntry);
    tellNamedMoves(kept, std::move(added), std::move(changed), std::move(removed));
    return true;
}

} // namespace mk
