#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TodaySortMode.h"
#include "store/ListChange.h"
#include "store/SettingsKeys.h"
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
#include <vector>

namespace mk {

class Calendar;
class Clock;
class DelayScheduler;
class FirestoreService;
class KeptTodayQuery;
class MacNavModel;
class Settings;

namespace todayKeys {
using settingsKeys::upcomingDays;
inline constexpr QLatin1StringView includeUpcoming{"todayIncludeUpcoming"};
inline constexpr QLatin1StringView showNoDueDateInInbox{"inboxShowNoDueDate"};
inline constexpr QLatin1StringView sortMode{"todaySortMode"};
inline constexpr QLatin1StringView priorityFilter{"todayPriorityFilter"};
inline constexpr QLatin1StringView projectFilter{"todayProjectFilter"};
inline const QString allProjects = QStringLiteral("__none__");
} // namespace todayKeys

// The Today screen without widgets: its stored settings, its view state,
// every list it shows (Today, upcoming days, the Inbox sections), the flat
// keyed entry list the scrolling column draws, the Inbox count, the
// task-visibility explainer and the footer's face.
//
// Which tasks Today, the coming days and the Inbox's sections hold, their
// order and the Inbox count are the store's Today query's
// (store/KeptTodayQuery.h), which the store keeps current whether or not
// this screen shows; this model adds the view's filters and the entries. The lists are taken from the
// query whenever a setting changes, and held until the next change. The
// query's changes are taken once per turn of the event loop, however many
// it sent: the Today list is patched at the tasks they name (own or shared,
// edited here or delivered from elsewhere) instead of taken afresh.
// entriesChanged carries what changed, so a view touches only the lines
// that did.
class TodayModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageCount = 20;
    static constexpr int kBadgeBounceMilliseconds = 300;

    struct Services {
        FirestoreService* store = nullptr; // required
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

    FirestoreService& store() const { return *m_store; }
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
    bool isTaskVisibleInTodayMode(const MKTask& task) const;
    std::optional<Project> projectHiddenFromToday(const MKTask& task) const;
    bool matchesCurrentProjectFilter(const MKTask& task) const;
    bool matchesTodayDateRules(const MKTask& task) const;
    bool canTaskAppearInUpcoming(const MKTask& task) const;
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

    // Recomputes now (the model does so by itself on every change).
    void recompute();
    // Takes the store's changes still waiting for the event loop now.
    void takeStoreChanges();
    // How many times the lists were computed afresh (a patch is no recompute).
    quint64 fullRecomputes() const { return m_fullRecomputes; }
    // How many entries the layouts walked to tell what changed: opening the
    // screen over a long list walks none, so it costs by the rows drawn.
    quint64 entriesCompared() const { return m_entriesCompared; }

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
    // The model with the store's waiting changes taken, for the readers.
    const TodayModel& current() const
    {
        m_storeTurn.settle();
        return *this;
    }
    void onQueryChanged(const QSet<QString>& ids);
    void onQueryDropped();
    void applyStoreChanges();
    // What this screen asks of the query: its day, its settings.
    TodayQuery::Params queryParams() const;
    TodayQuery::Sources sources() const;
    TodayFilter filter() const;
    bool patchTasks(const QSet<QString>& ids);
    void setInboxCount(int inboxCount);
    void onSettingChanged(const QString& key);
    QList<MKTask> sortedCopies(const std::vector<const MKTask*>& refs, TodaySortMode mode) const;
    void rebuildEntries();
    void setLastDiff(const TodayEntriesDiff& diff);
    const TodayEntriesDiff& spelledLastDiff() const;
    void scheduleMidnight();
    void drawEmptyStateIndex();

    FirestoreService* m_store;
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

    // The Today rows, each in its own place: the entries point to them, and
    // a row that comes or goes moves pointers, not tasks.
    std::vector<std::unique_ptr<MKTask>> m_today;
    // Each listed task's id hashed, in step with m_today: a search for a
    // task reads these few bytes per row instead of every row's id.
    std::vector<size_t> m_todayIdHashes;
    QList<MKTask> m_upcoming;
    QList<MKTask> m_allInbox;
    QList<MKTask> m_needsFiling;
    QList<MKTask> m_noDueDate;
    // What the entries of the flat and the sectioned Today list point into.
    QList<MKTask> m_flat;
    QList<DaySection> m_days;
    int m_inboxCount = -1; // none yet
    QList<TodayEntry> m_entries;
    // What the last recompute or patch changed. The first layout adds every
    // entry: that diff is spelled out only when someone reads it, so opening
    // the screen names no rows it does not draw.
    mutable TodayEntriesDiff m_lastDiff;
    mutable bool m_lastDiffAddsAll = false;
    FooterFace m_footer;

    int m_midnightGeneration = 0;

    // The query's changes waiting for the next turn of the event loop: the
    // ids they named, and whether the query was dropped or the store loaded
    // (then all is taken afresh).
    mutable OncePerTurn m_storeTurn{this, [this] { applyStoreChanges(); }};
    bool m_wholeStoreChange = false;
    QSet<QString> m_changedIds;

    // What patching the Today list needs, from the last full recompute (in
    // the Today mode only): the query's parameters it was taken under, which
    // hold the day and the end of the coming days shown.
    bool m_patchable = false;
    TodayQuery::Params m_patchParams;
    quint64 m_fullRecomputes = 0;
    mutable quint64 m_entriesCompared = 0;
};

} // namespace mk
