#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Transaction.h"
#include "store/ListenerSet.h"
#include "store/StoreValues.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace mk {

class StoreContext;

// The completion streak and the statistics counters of the user's profile:
// the two published documents and the transactions that move them.
//
// Invariant: with a server keeping the documents, a streak transaction that
// could not reach it (no connection, no answer in time) is never dropped: it
// is kept, with the day keys of the moment it stood for, and runs again once
// a write of these documents is taken (runStreakTransaction, runOwed). Both
// streak bodies leave a document that already counts their day as it is, so
// running one again after a lost answer changes nothing twice.
class StreaksAndCounters : public QObject {
    Q_OBJECT
public:
    // The personal tasks as they are at the moment of asking.
    using TaskSource = std::function<const QList<MKTask>&()>;

    StreaksAndCounters(StoreContext& context, TaskSource tasks, QObject* parent = nullptr);

    const std::optional<StreakData>& streakData() const { return m_streakData; }
    const std::optional<StatsData>& statsData() const { return m_statsData; }

    void attach();
    // Stops the listeners and forgets both documents.
    void detach();

    void updateStreakOnCompletion();
    void checkStreakOnOpen();

    // While a group is open (a bulk action), completions and created or
    // completed counts gather: the streak moves once and the counters take
    // one write with the sums when the outermost group closes.
    class Group {
    public:
        explicit Group(StreaksAndCounters& counters);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        StreaksAndCounters& m_counters;
    };

    void incrementTaskCreated();
    // One counter step for `count` tasks created together.
    void incrementTasksCreated(qint64 count);
    void incrementTaskCompleted();
    void decrementTaskCompleted();
    // Writes counts taken from the tasks when the user has no statistics yet.
    void migrateStatsIfNeeded();

signals:
    void streakDataChanged();
    void statsDataChanged();

private:
    void onStreaks(const docdb::Result<docdb::DocumentSnapshot>& r);
    void onStats(const docdb::Result<docdb::DocumentSnapshot>& r);
    // The completion of a counter or streak write: one the database did not
    // keep is taken back to what is stored and told, unless the change it
    // followed (a tick, a new task) is being told already.
    docdb::WriteCallback keptOrTold(const QString& failureLog);
    // Runs a streak transaction; one that could not reach the server is kept
    // for runOwed instead of being told.
    void runStreakTransaction(docdb::TransactionBody body, const QString& failureLog);
    // Runs again the streak transactions kept for want of the server.
    void runOwed();
    void reloadStored();
    void countStats(const QString& counter, qint64 step);
    void writeIncrements(qint64 created, qint64 completed);
    void release();
    void applyMigration(const docdb::Result<docdb::DocumentSnapshot>& read);
    void setStreakData(std::optional<StreakData> v);
    void setStatsData(std::optional<StatsData> v);

    StoreContext& m_context;
    TaskSource m_tasks;
    std::optional<StreakData> m_streakData;
    std::optional<StatsData> m_statsData;
    // The last completion day of the streak document as the listener last
    // delivered it; none when that delivery had no document or failed.
    // Invariant: a completion skips the streak transaction only when this is
    // today's date, which the transaction would find and leave as it is.
    std::optional<QString> m_deliveredLastDay;
    ListenerSet m_listeners;
    int m_holds = 0;
    bool m_streakPending = false;
    qint64 m_pendingCreated = 0;
    qint64 m_pendingCompleted = 0;
    struct Owed {
        docdb::TransactionBody body;
        QString failureLog;
    };
    std::vector<Owed> m_owed;
};

} // namespace mk
