#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/SettingsKeys.h"
#include "models/TodaySortMode.h"
#include "store/ListChange.h"
#include "store/TodayQuery.h"
#include "ui/components/OncePerTurn.h"
#include "ui/today/TodayEntry.h"
#include "ui/today/TodayTaskVisibilityExplainer.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace mk {

class Calendar;
class Clock;
class DelayScheduler;
class KeptTodayQuery;
class MacNavModel;
class Settings;
class TodayStore;

namespace todayKeys {
using settingsKeys::upcomingDays;
inline const auto& includeUpcoming = settingsKeys::todayIncludeUpcoming;
inline const auto& showNoDueDateInInbox = settingsKeys::inboxShowNoDueDate;
inline const auto& sortMode = settingsKeys::todaySortMode;
inline const auto& priorityFilter = settingsKeys::todayPriorityFilter;
inline const auto& projectFilter = settingsKeys::todayProjectFilter;
using settingsKeys::allProjects;
} // namespace todayKeys

// The Today screen without widgets: its stored settings, its view state,
// every list it shows (Today, upcoming days, the Inbox sections), the flat
// keyed entry list the scrolling column draws, the Inbox count, the
// task-visibility explainer and the footer's face.
//
// Which tasks Today, the coming days and the Inbox's sections hold, their
// order and the Inbox count are the store's Today query's
// (store/KeptTodayQuery.h), which the store keeps current whether or not
// this screen shows; this model adds the view's filters and the entries.
// The lists are taken from the query whenever a setting changes, and held
// until the next change. The query's changes are taken once per turn of the
// event loop, however many it sent: the Today list is patched at the tasks
// they name (own or shared, edited here or delivered from elsewhere) instead
// of taken afresh. entriesChanged carries what changed, so a view touches
// only the lines that did.
//
// Invariants, and the function that keeps each:
//
//  1. Whether the screen shows a task, and in which list, is the query's
//     rule under the screen's settings, TodayQuery::Params::shownIn(): the
//     lists are filtered by it and the explainer asks it
//     (isTaskVisibleInTodayMode()), so it never tells of a task the lists
//     show, nor keeps quiet about one they leave out.
//  2. A Today row copies no task of the own list: it points at the store's
//     task, valid for the store's lists' generation it was taken at. Every
//     change of those lists reaches the model (KeptTodayQuery::changed or
//     dropped) before it is read again, and points the rows and the
//     entries afresh (repointRows()): a row the change did not name follows
//     its task's place through the own list's steps since (followOwnSteps(),
//     when only the own list moved), else one walk of the query's members
//     finds it; or they are taken afresh (recompute(), whose comparison then
//     counts the old rows as changed). A change that moved no place looks
//     again only at the rows and entries it named. Opening the screen over a long list costs by the
//     rows drawn, not by a copy of every task.
//  3. A named row is told changed when its value differs from the one it
//     showed (rowChanged()): a task a shared list holds keeps a copy of its
//     value; a task of the own list alone changed when the own list's change
//     named it (one turn's writes that restore the value they changed are
//     still told, which only redraws the row).
//  4. After each turn the entries are those of a model made afresh, and
//     what the view was told is the step between them
//     (tests/ui/today/TodayScratchTest.cpp).
//  5. While the Inbox shows, its sections follow the query's changes: a
//     copy a change did not name holds the value it held, so only the named
//     ids' rows are taken out and put back where the query's order puts
//     them (patchInbox()), and the entries move at those rows alone. A
//     section coming or going lays the entries out again from the patched
//     sections; a change naming many ids, or an id with a row in both
//     sections, takes them afresh (recompute()).
//  6. A model kept while no screen shows it, reopened, is what a model made
//     afresh at that moment would be: its lists, entries, Inbox count and
//     view state (the Today mode, no filter strip, no explainer offer, no
//     badge bounce, a new zero-screen message) (reopen()). While it rests
//     it gathers the query's changes instead of applying them turn by turn
//     (a setting or the day changing marks it for a recompute), and a
//     reader, or the reopening, applies them in one patch: reopening after
//     nothing changed costs nothing.
class TodayModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageCount = 20;
    static constexpr int kBadgeBounceMilliseconds = 300;

    struct Services {
        std::shared_ptr<TodayStore> store; // required
        Settings* settings = nullptr; // Settings::standard() when null
        const Clock* clock = nullptr; // the wall clock when null
        DelayScheduler* scheduler = nullptr; // the event loop when null
        MacNavModel* nav = nullptr; // no search requests or history link when null
        // Draws the zero screens' message index; uniform in 0...19 when null.
        std::function<int()> random;
    };

    struct DaySection {
        QString label;
        QList<MKTask> tasks;
        friend bool operator==(const DaySection&, const DaySection&) = default;
    };

    // The footer: the undo banner for the newest entry, or the history link.
    struct FooterFace {
        bool showsBanner = false;
        QString message;
        int queueCount = 0;
        bool offersUndoAll = false;
        QString newestId;
        friend bool operator==(const FooterFace&, const FooterFace&) = default;
    };

    explicit TodayModel(Services services, QObject* parent = nullptr);
    ~TodayModel() override;

    TodayStore& store() const { return *m_store; }
    // The door the model reads, for the rows' completions to share.
    const std::shared_ptr<TodayStore>& sharedStore() const { return m_store; }
    Settings& settings() const { return *m_settings; }

    // ---- stored settings ----
    int upcomingDays() const;
    bool hasSeenTodayTaskVisibilityExplainer() const;
    bool includeUpcoming() const;
    void setIncludeUpcoming(bool on);
    bool showNoDueDateInInbox() const;
    void setShowNoDueDateInInbox(bool on);
    QString sortModeRaw() const;
    void setSortModeRaw(const QString& raw);
    QString priorityFilterRaw() const;
    void setPriorityFilterRaw(const QString& raw);
    QString projectFilterRaw() const;
    void setProjectFilterRaw(const QString& raw);
    // Default sort, all priorities, all projects.
    void clearFilters();

    // ---- view state ----
    bool isTodayMode() const { return m_viewMode == u"today"; }
    const QString& viewMode() const { return m_viewMode; }
    void setViewMode(const QString& mode);
    int emptyStateIndex() const { return m_emptyStateIndex; }
    bool showFilterBar() const { return m_showFilterBar; }
    void setShowFilterBar(bool shown);
    bool inboxBadgeBounce() const { return m_inboxBadgeBounce; }
    const std::optional<TodayTaskVisibilityExplainer>& taskVisibilityExplainer() const { return m_explainer; }
    void clearTaskVisibilityExplainer();

    // ---- filter and sort ----
    std::optional<TaskPriority> priorityFilter() const;
    TodaySortMode sortMode() const;
    bool hasActiveFilter() const;
    bool isFlatSort() const;
    QString projectFilterLabel() const;
    // The filters and the sort of the current settings, applied to any list.
    QList<MKTask> applyFilter(const QList<MKTask>& tasks) const;
    QList<MKTask> applySort(QList<MKTask> tasks) const;

    // ---- lists (as of the last recompute) ----
    // Filtered todayTasks(), copied out of the rows.
    QList<MKTask> todayList() const;
    const QList<MKTask>& upcomingList() const { return current().m_upcoming; } // filtered upcomingTasks(days)
    QList<MKTask> flatTodayList() const;
    QList<DaySection> upcomingByDay() const;
    QString dayLabel(Timestamp day) const;
    QString dateString() const;
    const QList<MKTask>& allInboxTasks() const { return current().m_allInbox; }
    const QList<MKTask>& inboxNeedsFiling() const { return current().m_needsFiling; }
    const QList<MKTask>& inboxNoDueDate() const { return current().m_noDueDate; }
    int inboxCount() const { return std::max(0, current().m_inboxCount); }
    bool showsTodayZeroScreen() const;

    // Where the Today list holds a task, or -1: the entry's place too while
    // the Today mode shows the list alone.
    qsizetype todayRow(const QString& taskId) const;

    // The column as the view draws it, and what the last recompute changed.
    const QList<TodayEntry>& entries() const { return current().m_entries; }
    const TodayEntriesDiff& lastDiff() const;
    // The entries' keys as a list view holds them: a row's its task id, any
    // other line's as `otherKey` spells it, the other lines' places at
    // `others`. Formed once per layout of the entries, so a screen opened
    // again over a kept model takes them without a walk of every row.
    struct ListKeys {
        QStringList keys;
        QList<qsizetype> others;
    };
    const ListKeys& listKeys(const std::function<QString(const TodayEntry&)>& otherKey) const;

    // ---- the explainer ----
    // The input bar's callback: true when the explainer was offered. The
    // offer is not yet spent: the flag is stored by
    // markTaskVisibilityExplainerShown() once the sheet is on the screen, so
    // an offer dropped unseen (the mode changed, it waited too long for the
    // field, the app quit) is made again at the next such add.
    bool handleQuickAddedTask(const MKTask& task);
    void markTaskVisibilityExplainerShown();
    std::optional<TodayTaskVisibilityExplainer> makeTaskVisibilityExplainer(const MKTask& task) const;
    bool shouldShowInboxExplainer(const MKTask& task) const;
    // Whether the Today mode lists the task under the current settings.
    bool isTaskVisibleInTodayMode(const MKTask& task) const;
    void handleTaskVisibilityExplainerAction(TodayTaskVisibilityExplainer::Action action);

    // ---- footer, rows and navigation ----
    FooterFace footerFace() const;
    void undoLast();
    void undoAll();
    void viewHistory();
    // What a row's checkbox means on this screen.
    void completeWithUndo(const MKTask& task);
    // Consumes a pending search request while Today is the selected section.
    void handleMacSearchCommand();

    // No screen shows the model: the query's changes, the settings' and the
    // day's are gathered until it is reopened (or read).
    void rest();
    bool isResting() const { return m_resting; }
    // A screen shows the kept model again: it becomes what a model made
    // afresh now would be (invariant 6).
    void reopen();

    // Recomputes now (the model does so by itself on every change).
    void recompute();
    // Takes the store's changes still waiting for the event loop now.
    void takeStoreChanges();
    // How many times the lists were computed afresh (a patch is no recompute).
    quint64 fullRecomputes() const { return m_fullRecomputes; }
    // How many changes the Inbox's sections followed without a recompute.
    quint64 inboxPatches() const { return m_inboxPatches; }
    // How many entries the layouts walked to tell what changed: opening the
    // screen over a long list walks none, so it costs by the rows drawn.
    quint64 entriesCompared() const { return m_entriesCompared; }
    // How many times the rows were pointed at the store's tasks by a walk
    // of all the query's members (a change that moved the lists' places);
    // an edit that moved nothing repoints only the rows it named.
    quint64 rowWalks() const { return m_rowWalks; }
    // How many times they followed the own list's steps instead.
    quint64 rowSteps() const { return m_rowSteps; }

signals:
    void entriesChanged(const mk::TodayEntriesDiff& diff);
    void viewModeChanged();
    void filtersChanged();
    void showFilterBarChanged();
    void inboxCountChanged(int count);
    void inboxBadgeBounceChanged();
    void taskVisibilityExplainerChanged();
    void footerChanged();
    void searchRequested();

private:
    // A Today row holds no copy of its task: the id (shared with the
    // query's member), its hash, so a search reads a few bytes per row, and
    // where the store held the task when the model last took the store's
    // changes. The store's lists move only in changes the model hears of
    // before anyone reads it again: each such change points the rows (and
    // the entries pointing to them) at the tasks afresh in one walk of the
    // query's members, whose order the rows keep (repointRows()).
    struct TodayRow {
        QString id;
        size_t hash = 0;
        const MKTask* task = nullptr;
        // The value shown, kept only for a task a shared list holds: a
        // change can take the copy shown away while another copy of the
        // same value wins. A task of the own list alone changed exactly
        // when the own list's change named it (rowChanged()).
        std::shared_ptr<const MKTask> copy;
    };

    // The model with the store's waiting changes taken, for the readers.
    const TodayModel& current() const
    {
        // What a resting model gathered is applied before it is read.
        if (std::exchange(m_held, false))
            m_storeTurn.request();
        m_storeTurn.settle();
        return *this;
    }
    // The store's changes are taken when the event loop next turns, or,
    // while the model rests, when it is next read or reopened.
    void requestStoreTurn();
    // The lists are to be taken afresh at the next turn (a setting, the day).
    void requestRecompute();
    // Whether the last full recompute's lists can still be patched: the
    // same day, zone, settings and query.
    bool patchesStillApply() const;
    void onQueryChanged(const QSet<QString>& ids, bool shared);
    void onQueryDropped();
    void applyStoreChanges();
    // What this screen asks of the query: its day, its settings.
    TodayQuery::Params queryParams() const;
    TodayQuery::Sources sources() const;
    TodayFilter filter() const;
    bool patchTasks(const QSet<QString>& ids);
    // The Inbox's counterpart of patchTasks(): the sections and their
    // entries patched at the named ids, or false, nothing touched.
    bool patchInbox(const QSet<QString>& ids);
    // Takes the Inbox's sections afresh from the query.
    void takeInboxSections(const TodayQuery& query);
    // Points the rows and the entries at the store's tasks as they stand
    // after a change naming `ids`, whose rows are left without a task for
    // the patch to place; false when a row the change did not name is no
    // longer where the query holds it (then all is taken afresh).
    bool repointRows(const QSet<QString>& ids);
    // What the rows' pointers depend on: where the own and shared lists
    // keep their tasks and how often the query saw the own list's places
    // move. While it is unchanged every row the change did not name still
    // points at its task.
    struct RowsShape {
        const TodayQuery* query = nullptr;
        const MKTask* ownData = nullptr;
        qsizetype ownSize = 0;
        quint64 ownMoves = 0;
        std::vector<std::pair<const MKTask*, qsizetype>> shared;
        // How often the query was built afresh.
        quint64 rebuilds = 0;
        friend bool operator==(const RowsShape&, const RowsShape&) = default;
    };
    RowsShape rowsShape() const;
    // Points the rows at their tasks through the own list's steps since
    // the rows were pointed, when nothing else moved (the same query, the
    // same shared lists): a row the change did not name sits where the
    // steps moved its task's place, so a one-task change costs a few
    // comparisons a row instead of a walk of the query's members. False,
    // with nothing touched, when a step is unknown or a row cannot follow.
    template <typename Named>
    bool followOwnSteps(const RowsShape& was, const RowsShape& now, const Named& isNamed);
    // Points the entries of the Today rows at the rows' tasks.
    void pointEntriesAtRows();
    // Whether the entries are the Today rows in their order and the end
    // alone, so row r's entry is entry r.
    bool entriesMirrorRows() const;
    bool isOwnCopy(const MKTask* task) const;
    // The row of a task, with a copy of its value when a shared list holds
    // the task (`sharedHashes`: the hashes of the shared lists' ids, or
    // none to look).
    TodayRow makeRow(const QString& id, size_t hash, const MKTask* task,
                     const std::unordered_set<size_t>* sharedHashes = nullptr) const;
    // Whether a named row that showed `before` shows another value in `now`.
    bool rowChanged(const TodayRow& before, const MKTask& now) const;
    void setInboxCount(int inboxCount);
    void onSettingChanged(const QString& key);
    QList<MKTask> sortedCopies(const std::vector<const MKTask*>& refs, TodaySortMode mode) const;
    std::vector<const MKTask*> sortedRefs(const std::vector<const MKTask*>& refs, TodaySortMode mode) const;
    // The Today rows' and the coming days' tasks in the flat sort.
    std::vector<const MKTask*> flatRefs() const;
    void rebuildEntries();
    void setLastDiff(const TodayEntriesDiff& diff);
    // Rows a patch named, by the entry they are at and their id.
    using NamedRows = std::vector<std::pair<qsizetype, QString>>;
    void tellNamedMoves(const std::vector<std::pair<qsizetype, qsizetype>>& kept, NamedRows added, NamedRows changed,
                        NamedRows removed);
    const TodayEntriesDiff& spelledLastDiff() const;
    void scheduleMidnight();
    void drawEmptyStateIndex();

    std::shared_ptr<TodayStore> m_store;
    KeptTodayQuery* m_kept;
    Settings* m_settings;
    const Clock* m_clock;
    DelayScheduler* m_scheduler;
    MacNavModel* m_nav;
    std::function<int()> m_random;

    QString m_viewMode = QStringLiteral("today");
    int m_emptyStateIndex = 0;
    bool m_showFilterBar = false;
    bool m_inboxBadgeBounce = false;
    std::optional<TodayTaskVisibilityExplainer> m_explainer;

    std::vector<TodayRow> m_today;
    // Row r's id hash, beside the rows (kept with every row that comes or
    // goes): a search for a named id reads a few bytes a row, not the rows.
    std::vector<size_t> m_todayHashes;
    qsizetype findTodayRow(const QString& id, size_t hash) const;
    // The store's lists' generation the rows point into, and whether the
    // entries show the Today rows (in their order).
    quint64 m_rowsGeneration = 0;
    std::optional<RowsShape> m_rowsShape;
    quint64 m_rowWalks = 0;
    quint64 m_rowSteps = 0;
    bool m_entriesShowToday = false;
    QList<MKTask> m_upcoming;
    QList<MKTask> m_allInbox;
    QList<MKTask> m_needsFiling;
    QList<MKTask> m_noDueDate;
    // The ids' hashes of the Inbox's sections, row by row: a patch finds a
    // named id's row by a few bytes per row.
    std::vector<size_t> m_allInboxHashes;
    std::vector<size_t> m_needsFilingHashes;
    std::vector<size_t> m_noDueDateHashes;
    // Whether an id holds rows in both sections (then they are not patched).
    bool m_inboxIdTwice = false;
    QList<DaySection> m_days;
    int m_inboxCount = -1; // none yet
    QList<TodayEntry> m_entries;
    // Moves on whenever the entries' keys or kinds may have changed; the
    // list keys formed at `m_listKeysAt` hold while it has not.
    quint64 m_entriesLayout = 1;
    mutable quint64 m_listKeysAt = 0;
    mutable ListKeys m_listKeys;
    // What the last recompute or patch changed. The first layout adds every
    // entry: that diff is spelled out only when someone reads it, so opening
    // the screen names no rows it does not draw.
    mutable TodayEntriesDiff m_lastDiff;
    mutable bool m_lastDiffAddsAll = false;
    FooterFace m_footer;

    int m_midnightGeneration = 0;
    // The date line's text and the day (in its zone) it holds for.
    struct DateText {
        QString text;
        QString zone;
        Timestamp from;
        Timestamp until;
    };
    mutable DateText m_date;

    // The query's changes waiting for the next turn of the event loop: the
    // ids they named, and whether the query was dropped or the store loaded
    // (then all is taken afresh).
    mutable OncePerTurn m_storeTurn{this, [this] { applyStoreChanges(); }};
    bool m_wholeStoreChange = false;
    // Resting: no screen shows the model; `m_held`: changes wait for a reader.
    bool m_resting = false;
    mutable bool m_held = false;
    QSet<QString> m_changedIds;
    // The ids the turn's changes named in the own list.
    QSet<QString> m_ownNamed;

    // What patching the Today list or the Inbox's sections needs, from the
    // last full recompute: the query's parameters it was taken under, which
    // hold the day and the end of the coming days shown.
    bool m_patchable = false;
    TodayQuery::Params m_patchParams;
    quint64 m_fullRecomputes = 0;
    quint64 m_inboxPatches = 0;
    mutable quint64 m_entriesCompared = 0;
};

} // namespace mk
