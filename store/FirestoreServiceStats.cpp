/*
 * Keeps a user's totals of created and completed tasks, both in the stats document and in
 * m_statsData. The counting methods all go through countStats, which starts a database write and
 * then adjusts the local copy without waiting for the result. When the document is missing or
 * empty, migrateStatsIfNeeded leads to applyMigration, which seeds both places from the task list.
 * Without a user document path nothing is counted or written.
 */
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"

#include <QPointer>

namespace mk {

namespace {

const QString kStatsDocument = QStringLiteral("stats");
const QString kCompleted = QStringLiteral("totalTasksCompleted");
const QString kCreated = QStringLiteral("totalTasksCreated");
const QString kUpdatedAt = QStringLiteral("updatedAt");

} // namespace

void FirestoreService::incrementTaskCreated()
{
    countStats(kCreated, +1);
}

void FirestoreService::incrementTaskCompleted()
{
    countStats(kCompleted, +1);
}

void FirestoreService::decrementTaskCompleted()
{
    countStats(kCompleted, -1);
}

void FirestoreService::countStats(const QString& counter, qint64 step)
{
    const auto doc = m_paths.userDoc(kStatsDocument);
    if (!doc)
        return;
    const Timestamp now = m_clock.now();

    if (step >= 0) {
        // Server-side increments add up across devices without a transaction.
        doc->set({{counter, docdb::FieldValue::increment(step)}, {kUpdatedAt, now}}, docdb::SetOptions::merge(),
                 [](const docdb::Status&) {});
    } else {
        // A reopening after the purge (or on a second device) must not push
        // the stored count below zero, which an increment cannot check.
        const docdb::DocumentReference ref = *doc;
        // Reading and writing in one transaction means the floor is tested against the very value
        // being replaced. A stored 1 becomes 0, while a stored 0 ends without a write, leaving
        // updatedAt alone too.
        m_db.runTransaction(
            [ref, counter, step, now](docdb::Transaction& tx) -> docdb::Status {
                auto read = tx.get(ref);
                if (!read.ok())
                    return read.error();
                // A missing document, a missing field and a non-integer value all count as 0, so a
                // decrement never creates the document.
                qint64 stored = 0;
                if (read->exists())
                    if (const docdb::Value* v = read->data().value(counter))
                        stored = v->asInt().value_or(0);
                if (stored <= 0)
                    return std::nullopt;
                tx.set(ref, {{counter, std::max<qint64>(0, stored + step)}, {kUpdatedAt, now}},
                       docdb::SetOptions::merge());
                return std::nullopt;
            },
            [](const docdb::Status&) {});
    }

    // With no stats loaded yet, the local copy starts from zero totals.
    StatsData stats = m_statsData.value_or(StatsData{0, 0, now});
    qint64& value = counter == kCreated ? stats.totalTasksCreated : stats.totalTasksCompleted;
    // The local total stays at zero or above because the callers only step down by one.
    if (step > 0 || value > 0)
        value += step;
    stats.updatedAt = now;
    setStatsData(stats);
}

void FirestoreService::migrateStatsIfNeeded()
{
    const auto doc = m_paths.userDoc(kStatsDocument);
    if (!doc)
        return;
    // The read may outlive the store, and QPointer turns null when the store is destroyed.
    QPointer<FirestoreService> self(this);
    doc->get([self](const docdb::Result<docdb::DocumentSnapshot>& read) {
        if (!self)
            return;
        // The rest reads the task list as it is when the answer arrives.
        const auto copy = read;
        // The queued call runs in the store's own thread, so m_tasks is not read from whichever
        // thread delivers the answer. The store can vanish while the call waits, hence the second
        // test.
        QMetaObject::invokeMethod(
            self.data(),
            [self, copy] {
                if (self)
                    self->applyMigration(copy);
            },
            Qt::QueuedConnection);
    });
}

void FirestoreService::applyMigration(const docdb::Result<docdb::DocumentSnapshot>& read)
{
    if (!read.ok()) {
        // An unreadable document is not a missing one: leave it for the next
        // time the store finishes loading.
        logWarn(QStringLiteral("stats_read_failed"), read.error());
        return;
    }
    // Existing totals win, because the task list may hold fewer tasks than were ever counted. A
    // document without fields is treated as missing.
    if (read->exists() && !read->data().empty())
        return;
    const auto doc = m_paths.userDoc(kStatsDocument);
    if (!doc)
        return;

    // Five tasks in the list, two of them completed, give completed 2 and created 5.
    qint64 completed = 0;
    for (const MKTask& t : m_tasks)
        if (t.isCompleted)
            ++completed;
    const qint64 created = m_tasks.size();

    const StatsData stats{completed, created, m_clock.now()};
    setStatsData(stats);
    doc->set(stats.toFirestore(m_clock), docdb::SetOptions{}, [](const docdb::Status&) {});
    log(int(DiagnosticLog::Level::Info), QStringLiteral("sync"),
        QStringLiteral("stats migrated: %1 completed, %2 created").arg(completed).arg(created));
}

} // namespace mk
