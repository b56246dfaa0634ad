#pragma once

// The Today query: which tasks the Today list and the coming days hold, in
// what order, and what the Inbox count counts, over the own tasks and every
// shared project's.
//
// Invariants, and the function that keeps each:
//
//  1. A task belongs to Today when it is open (neither completed nor
//     soft-deleted), has a due date before the start of tomorrow and no
//     project hidden from Today holds it; to the coming days when the same
//     holds with a due date from tomorrow up to the window's end. Every
//     list and count that speaks of Today asks TodayWindow::sectionOf(),
//     over a window TodayWindow::of() draws around the day of now; what a
//     screen shows of them under its filters, and what the explainer says
//     a new task will do, is TodayQuery::Params::shownIn().
//  2. One copy per task id is weighed: the own one unless a shared copy is
//     preferred (TaskMerging's rule), and its place for ties is where the id
//     first stands among the own tasks, then each shared project's in turn.
//     TodayQuery::winnerOf() and TodayQuery::placeOf() decide both.
//  3. The order is TodayOrder::compare(), ties broken by the day in the
//     coming days' list (the due-time order leaves days tied) and then by
//     the place: TodayOrder::before(). Every sort and every insertion of the
//     Today screen goes through it, and every search for a place through
//     TodayOrder::insertionRow().
//  4. Tasks without a priority sort last: priorityRank() in
//     models/PriorityRank.h, for every list.
//  5. After TodayQuery::apply() with the ids a change named, the members and
//     their order are what TodayQuery::rebuild() over the same tasks gives.
//     apply() leaves a lone edited member where its neighbours still order
//     it (staysInPlace()), and otherwise takes each named id out and puts
//     it back by its new key, asking afresh the places of the rows it ties
//     with (the own list's edits move places, never the order of the rest).
//     Anything it cannot weigh alone (another day, other hidden projects,
//     another order) is the caller's cue to rebuild(). Named ids past a
//     share of the tasks cost apply() one rebuild(), never one search and
//     insertion each.
//  6. Which rows the Inbox's sections hold is one rule for one task id,
//     inboxRowsOf() in TodayQuery.cpp (the open copy without a project or
//     in an Inbox project; with undated work apart, the undated copy of a
//     project not hidden from the Inbox; the filters applied), with each
//     row's place in the walk of the lists for ties. inboxSections() orders
//     its rows by TodayOrder::before(); the Inbox count is the sum of each
//     id's share of them. The shares of own tasks are kept by their place
//     in the own list and follow its layout steps, as DueIndex does; those
//     of ids only shared projects hold are kept by id. apply() moves them
//     (followShares()); rebuild() and apply() without the steps count them
//     all (recountShares()).
//  7. Each member remembers where the own list held its id; the own list's
//     edits since move it by no more than m_drift places, which apply()
//     counts from the layout steps. listed() finds a member's own copy
//     within that distance (ownCopyOf()), and past a few dozen places walks
//     the own list once instead (refreshPlaces()).
//  8. The store owns one query and keeps it current from its change sets
//     whether or not a screen shows it (KeptTodayQuery): a screen asking for
//     the parameters it holds gets it as it stands, built nothing.

#include "models/MKTask.h"
#include "models/TodaySortMode.h"
#include "platform/Timestamp.h"
#include "store/LayoutJournal.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <compare>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mk {

class Calendar;

enum class TodaySection : quint8 { none, today, coming };

// The days the lists cover: before `tomorrow` is Today, from it up to
// `comingEnd` the coming days (none: they are not listed).
struct TodayWindow {
    Timestamp tomorrow;
    std::optional<Timestamp> comingEnd;

    // `due` in microseconds; `hidden`: a project hidden from Today holds it.
    TodaySection sectionOf(bool open, std::optional<qint64> due, bool hidden) const;
    TodaySection sectionOf(const MKTask& task, const QSet<QString>& hiddenFromToday) const;
    friend bool operator==(const TodayWindow&, const TodayWindow&) = default;

    // The window around the day of `now`, with `comingDays` days after it
    // (none, or none left: no coming days).
    static TodayWindow of(const Calendar& calendar, Timestamp now, std::optional<qint64> comingDays);
    // The start of the day `days` after the day of `now`; now itself when
    // the calendar cannot form it.
    static Timestamp dayStartAfter(const Calendar& calendar, Timestamp now, qint64 days);
};

// The Today screen's filters: a priority, and every project, no project
// (the empty id) or one project.
struct TodayFilter {
    std::optional<TaskPriority> priority;
    std::optional<QString> project; // none: every project
    bool passes(const MKTask& task) const;
    friend bool operator==(const TodayFilter&, const TodayFilter&) = default;
};

// Where a task first stands among the own tasks (0, index), then each
// shared project's in turn (1 + the project's ordinal, index).
using TodayPlace = std::pair<qsizetype, qsizetype>;

// The order of the Today lists over what it reads of each task, worked out
// once: tens of thousands of comparisons then touch no calendar and no
// collator. A key points into its task and its TodayKeys: it is made for
// one sort or one search and dropped.
struct TodayOrder {
    struct Key {
        qint64 day = 0; // start of the due day; meaningless without a due date
        bool hasDue = false;
        int rank = 0;
        // TimeOrder::clockOf() of the time: two "HH:mm" times compare as
        // these numbers do, without reading the texts.
        int clock = 0;
        const QString* time = nullptr; // the task's, or none
        qint64 sortOrder = 0;
        Timestamp createdAt;
        // The collation key, in the title order only; kept by TodayKeys.
        const QByteArray* title = nullptr;
        TodayPlace place;
    };

    // Nothing of the place: equal keys are ties.
    static std::weak_ordering compare(const Key& a, const Key& b, TodaySortMode mode);
    // A total order: ties by the day first when `dayTies`, then by place.
    static bool before(const Key& a, const Key& b, TodaySortMode mode, bool dayTies);
    // Where `key` goes among `count` rows in order, the row at i having
    // keyAt(i) (its place aside) and placeAt(i), which is asked only when
    // the row ties.
    static qsizetype insertionRow(qsizetype count, const Key& key, TodaySortMode mode, bool dayTies,
                                  const std::function<Key(qsizetype)>& keyAt,
                                  const std::function<TodayPlace(qsizetype)>& placeAt);
};

// Makes keys, keeping the day starts and the titles' collation keys seen
// (valid while the time zone stays).
class TodayKeys {
public:
    // Drops what another time zone made; true when the zone changed.
    bool follow(const QString& zoneId);
    const QString& zoneId() const { return m_zone; }

    TodayOrder::Key of(const MKTask& task, TodayPlace place, TodaySortMode mode) const;
    qint64 dayStart(Timestamp t) const;

private:
    const QByteArray& titleKey(const MKTask& task) const;

    QString m_zone;
    // The days met so far, [start, end) in microseconds, by start: a
    // hundred thousand due moments fall in a few dozen days, and only a
    // new day asks the calendar.
    mutable std::vector<std::pair<qint64, qint64>> m_days;
    struct StringHash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    // Node-based: a key stays where it is while others are added.
    mutable std::unordered_map<QString, std::pair<QString, QByteArray>, StringHash> m_titleKeys;
};

// The members of Today and of the coming days, in order, kept in step with
// the tasks by the ids each change names.
class TodayQuery {
public:
    // Where the query reads the tasks.
    struct Sources {
        const QList<MKTask>& own;
        const QMap<QString, QList<MKTask>>& shared;
        // The own list's index of an id, or -1.
        std::function<qsizetype(const QString&)> ownIndex;
    };
    struct Params {
        TodayWindow window;
        QSet<QString> hiddenFromToday;
        TodaySortMode mode = TodaySortMode::default_;
        // What the Inbox count reads: the Inbox projects, those hidden from
        // the Inbox, whether undated work has its own section, the filters.
        QSet<QString> inboxProjects;
        QSet<QString> hiddenFromInbox;
        bool separateUndated = true;
        TodayFilter filter;
        friend bool operator==(const Params&, const Params&) = default;

        // Which list a screen under these parameters shows the task in:
        // its section, or none when the filters leave it out.
        TodaySection shownIn(const MKTask& task) const;
    };
    // How the own list's places moved since the query last read it; none
    // when that is not known (every share is counted again).
    using OwnMoves = std::optional<std::span<const LayoutStep>>;
    // Keys are made afresh from the tasks whenever an order is asked, never
    // kept: they could not outlive a change of the tasks.
    struct Member {
        QString id;
        // The id hashed: a search for a member reads these few bytes per
        // member instead of every member's id.
        size_t hash = 0;
        // Where the own list held the id when last seen, or -1 when it held
        // none: the own list's edits since move it by no more than the
        // query's drift.
        qsizetype at = -1;
    };

    // The copy of an id the merged lists keep, or null.
    static const MKTask* winnerOf(const Sources& sources, const QString& id);
    static TodayPlace placeOf(const Sources& sources, const QString& id);

    // The members' tasks in order, valid while the sources stay as they are.
    struct Listed {
        std::vector<const MKTask*> today;
        std::vector<const MKTask*> coming;
    };
    Listed rebuild(const Sources& sources, Params params);
    // The members' tasks in order as they stand, valid likewise.
    Listed listed(const Sources& sources);
    // Where each named id stands now. The shares of the Inbox count follow
    // `ownMoves`; without them they are counted again.
    QHash<QString, TodaySection> apply(const Sources& sources, const QSet<QString>& ids, OwnMoves ownMoves);
    QHash<QString, TodaySection> apply(const Sources& sources, const QSet<QString>& ids)
    {
        return apply(sources, ids, std::nullopt);
    }
    // apply() rebuilds when more ids than this and than a sixteenth of the
    // own tasks are named.
    static constexpr qsizetype kFewestRebuiltIds = 256;

    // How many rows the Inbox count stands for: the open Inbox tasks, or,
    // with undated work in its own section, the rows of both sections the
    // filters keep.
    int inboxCount() const { return int(m_inboxCount); }
    // How many times the id counts in it.
    quint8 inboxShareOf(const Sources& sources, const QString& id) const;

    // The Inbox's sections under the parameters: every Inbox task in the
    // order of the lists, and the rows of Needs Filing and of No Due Date in
    // the query's order. Worked out afresh: only the Inbox's own screen
    // shows them. Valid while the sources stay as they are.
    struct InboxSections {
        std::vector<const MKTask*> all;
        std::vector<const MKTask*> needsFiling;
        std::vector<const MKTask*> noDueDate;
    };
    InboxSections inboxSections(const Sources& sources) const;
    // The rows one id holds in those sections, each with its place for
    // ties: what inboxSections() holds of the id, found without the walk.
    struct InboxRowsOfId {
        struct Row {
            const MKTask* task = nullptr;
            TodayPlace place;
        };
        std::optional<Row> member;
        std::optional<Row> needsFiling;
        std::vector<Row> noDueDate;
    };
    InboxRowsOfId inboxRowsOfId(const Sources& sources, const QString& id) const;

    const Params& params() const { return m_params; }
    TodayKeys& keys() { return m_keys; }
    const TodayKeys& keys() const { return m_keys; }
    const std::vector<Member>& today() const { return m_today; }
    const std::vector<Member>& coming() const { return m_coming; }
    // How many members were placed one by one (each a search and an
    // insertion) since the query was made.
    quint64 placedOneByOne() const { return m_placedOneByOne; }
    // Grows whenever the own list's places may have moved under the
    // members (a layout step, an unknown move, a rebuild): a reader that
    // saw the same value and the same list storage holds pointers that
    // still stand for the same tasks.
    quint64 ownLayoutMoves() const { return m_ownLayoutMoves; }

private:
    std::vector<Member>& listOf(TodaySection section) { return section == TodaySection::today ? m_today : m_coming; }
    void place(const Sources& sources, const MKTask& task, TodaySection section);
    void take(const QSet<QString>& ids);
    // Whether the task is a member of the section whose neighbours still
    // stand before and after it.
    bool staysInPlace(const Sources& sources, const MKTask& task, TodaySection section) const;

    void recountShares(const Sources& sources);
    // The own task standing for a member, found near where it was last
    // seen.
    const MKTask* ownCopyOf(const Sources& sources, Member& member) const;
    // Where each member stands in the own list now, in one walk of it.
    void refreshPlaces(const Sources& sources);
    void followShares(const Sources& sources, const QSet<QString>& ids, OwnMoves ownMoves);

    Params m_params;
    TodayKeys m_keys;
    std::vector<Member> m_today;
    std::vector<Member> m_coming;
    // How many places the own list's edits may have moved a member since
    // its place was last seen; past a few dozen, the places are found
    // afresh.
    qsizetype m_drift = 0;
    // Each own task's share of the Inbox count, by its place in the own
    // list; the shares of ids only shared projects hold, by id; their sum.
    std::vector<quint8> m_ownShares;
    QHash<QString, quint8> m_otherShares;
    qint64 m_inboxCount = 0;
    quint64 m_placedOneByOne = 0;
    quint64 m_ownLayoutMoves = 0;
};

} // namespace mk
