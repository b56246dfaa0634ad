// The streak transaction on each completion and the reset on opening, and the
// statistics counters with their one-time migration.
#include "store/StreaksAndCounters.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "store/Published.h"
#include "store/StoreContext.h"

#include <QCoreApplication>
#include <QPointer>

namespace mk {

namespace {

const QString kStreakDocument = QStringLiteral("streaks");
const QString kStatsDocument = QStringLiteral("stats");
// These keys must equal the ones StatsData::from reads, or increments would land in fields that
// are never shown.
const QString kCompleted = QStringLiteral("totalTasksCompleted");
const QString kCreated = QStringLiteral("totalTasksCreated");
const QString kUpdatedAt = QStringLiteral("updatedAt");
// The moment a streak decision is made: the instant, today's and yesterday's
// "yyyy-MM-dd" keys in the device's zone, and that zone, all taken once before
// a transaction so every retry of its body decides the same way.
struct StreakDays {
    Timestamp now;
    QString today;
    QString yesterday;
    QString zone;

    static StreakDays at(Timestamp now)
    {
        const Calendar calendar;
        const DateFormat& iso = DateFormatting::isoDate();
        // Steps back one calendar day, so on 1 March of a leap year yesterday is 29 February. If
        // the calendar gives no answer, yesterday equals today and no earlier day can continue a
        // streak.
        return {now, iso.format(now), iso.format(calendar.adding(CalendarUnit::Day, -1, now).value_or(now)),
                calendar.zoneId()};
    }
};

// A missing or mistyped field reads as empty, which equals no day key and so never continues a
// streak.
QString stringField(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

qint64 intField(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    return v ? v->asInt().value_or(0) : 0;
}

// A listened document's fields, when it holds any; a failed delivery is logged
// under `event` and leaves the published data as it was.
const docdb::Map* deliveredData(const docdb::Result<docdb::DocumentSnapshot>& r, const StoreContext& context,
                                const QString& event)
{
    if (!r.ok()) {
        context.logError(event, r.error());
        return nullptr;
    }
    // A missing or empty document also gives null, but without a log entry. The pointer leads into
    // `r` and must not be kept beyond it.
    return r->exists() && !r->data().empty() ? &r->data() : nullptr;
}

// Both streak bodies set this map without merge, so it carries all eight fields that
// StreakData::from reads. A field added there has to be added here as well.
docdb::Map streakDocument(qint64 current, qint64 longest, const QString& last, const QString& start,
                          const QString& longestStart, const QString& longestEnd, const QString& zone, Timestamp now)
{
    return {{QStringLiteral("currentStreak"), current},
            {QStringLiteral("longestStreak"), longest},
            {QStringLiteral("lastCompletionDate"), last},
            {QStringLiteral("streakStartDate"), start},
            {QStringLiteral("longestStreakStartDate"), longestStart},
            {QStringLiteral("longestStreakEndDate"), longestEnd},
            {QStringLiteral("timezone"), zone},
            {QStringLiteral("updatedAt"), now}};
}

} // namespace

StreaksAndCounters::StreaksAndCounters(StoreContext& context, TaskSource tasks, QObject* parent)
    : QObject(parent), m_context(context), m_tasks(std::move(tasks))
{
}

void StreaksAndCounters::setStreakData(std::optional<StreakData> v)
{
    publish(this, m_streakData, std::move(v), &StreaksAndCounters::streakDataChanged);
}

void StreaksAndCounters::setStatsData(std::optional<StatsData> v)
{
    publish(this, m_statsData, std::move(v), &StreaksAndCounters::statsDataChanged);
}

// Call this only once the paths yield user documents, since both are dereferenced directly here.
void StreaksAndCounters::attach()
{
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    const StorePaths& paths = m_context.paths;
    m_listeners.add(paths.userDoc(kStreakDocument)->addSnapshotListener(m_context.whileCurrent([this](const DR& r) {
        onStreaks(r);
    })));
    m_listeners.add(paths.userDoc(kStatsDocument)->addSnapshotListener(m_context.whileCurrent([this](const DR& r) {
        onStats(r);
    })));
}

void StreaksAndCounters::detach()
{
    // The listeners go first, so that no delivery fills the values again after they are cleared.
    m_listeners.removeAll();
    m_deliveredLastDay.reset();
    setStreakData(std::nullopt);
    setStatsData(std::nullopt);
}

void StreaksAndCounters::onStreaks(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    const docdb::Map* data = deliveredData(r, m_context, QStringLiteral("streak_listener_error"));
    // The published streak outlives a document that went: the day counted
    // is taken from each delivery alone, and an unreadable one knows none.
    m_deliveredLastDay.reset();
    if (!data)
        return;
    // Read from the raw field rather than from StreakData, where a missing day would turn into an
    // empty string instead of none.
    if (const docdb::Value* last = data->value(QStringLiteral("lastCompletionDate")); last && last->asString())
        m_deliveredLastDay = *last->asString();
    setStreakData(StreakData::from(*data, m_context.clock));
}

void StreaksAndCounters::onStats(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    // With no usable document the published counts stay as they are; creating a first document is
    // left to migrateStatsIfNeeded.
    if (const docdb::Map* data = deliveredData(r, m_context, QStringLiteral("stats_listener_error")))
        setStatsData(StatsData::from(*data, m_context.clock));
}

docdb::WriteCallback StreaksAndCounters::keptOrTold(const QString& failureLog)
{
    // The answer to a write can come after this object is gone, so the callbacks hold a guarded
    // pointer and test it before use.
    QPointer<StreaksAndCounters> self(this);
    StoreContext::Unkept unkept;
    unkept.what = QStringLiteral("The update of your statistics");
    unkept.takeBack = [self] {
        if (self)
            self->reloadStored();
    };
    unkept.secondary = true;
    // A write of these documents taken is the server taking writes again:
    // what was kept for it goes now.
    return [self, told = m_context.keptOrTold(failureLog, std::move(unkept))](const docdb::Status& status) {
        // Runs for success and failure alike, before the kept transactions are considered. A
        // status that holds a value is an error.
        told(status);
        if (status)
            return;
        // Queued to the application object's thread, so m_owed is read and changed from its event
        // loop and not inside the write's callback. The object may go while the call waits, hence
        // the test inside.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self && !self->m_owed.empty())
                    self->runOwed();
            },
            Qt::QueuedConnection);
    };
}

// Reads the two documents independently, so one can be restored while the other fails. Unlike a
// listener delivery, a missing document clears the published value here. m_deliveredLastDay is
// left alone, as it stands for listener deliveries only.
void StreaksAndCounters::reloadStored()
{
    // What is stored, even nothing: a count shown ahead of a write that was
    // not kept goes back to what the database holds.
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    const auto stored = [](const DR& r) { return r->exists() && !r->data().empty() ? &r->data() : nullptr; };
    if (const auto doc = m_context.paths.userDoc(kStreakDocument))
        doc->get(m_context.whileCurrent([this, stored](const DR& r) {
            // A failed read says nothing about what is stored, so the published value stays.
            if (!r.ok())
                return;
            const docdb::Map* data = stored(r);
            setStreakData(data ? std::optional(StreakData::from(*data, m_context.clock)) : std::nullopt);
        }));
    if (const auto doc = m_context.paths.userDoc(kStatsDocument))
        doc->get(m_context.whileCurrent([this, stored](const DR& r) {
            if (!r.ok())
                return;
            const docdb::Map* data = stored(r);
            setStatsData(data ? std::optional(StatsData::from(*data, m_context.clock)) : std::nullopt);
        }));
}

StreaksAndCounters::Group::Group(StreaksAndCounters& counters) : m_counters(counters)
{
    // Groups nest by counting: two nested ones take m_holds from 0 to 2 and back, and only the
    // last to close releases. The counters object must outlive the group, which holds a reference
    // to it.
    ++m_counters.m_holds;
}

StreaksAndCounters::Group::~Group()
{
    // The count drops before release() runs. Were it still above zero, updateStreakOnCompletion
    // would only set the pending flag again and write nothing.
    if (--m_counters.m_holds == 0)
        m_counters.release();
}

void StreaksAndCounters::release()
{
    // A streak counts days, not completions: one move covers them all.
    if (std::exchange(m_streakPending, false))
        updateStreakOnCompletion();
    // Pending counts are cleared before they are written, so a group opened while the write is
    // under way starts from zero. Three completions and one reopening leave +2; one of each leaves
    // 0 and no write.
    const qint64 created = std::exchange(m_pendingCreated, 0);
    const qint64 completed = std::exchange(m_pendingCompleted, 0);
    if (created || completed)
        writeIncrements(created, completed);
}

void StreaksAndCounters::updateStreakOnCompletion()
{
    // Only the fact of a completion is remembered, not its time. The clock is read when the group
    // closes, so a group that runs past midnight counts for the new day.
    if (m_holds > 0) {
        m_streakPending = true;
        return;
    }
    const auto doc = m_context.paths.userDoc(kStreakDocument);
    if (!doc)
        return;
    const Timestamp now = m_context.clock.now();
    // The stored document last delivered already counts today: the
    // transaction would read it and write nothing.
    if (m_deliveredLastDay && *m_deliveredLastDay == DateFormatting::isoDate().format(now))
        return;
    const StreakDays days = StreakDays::at(now);
    // The body captures the reference and the day keys by value, because it can be retried or wait
    // in m_owed long after this call has returned.
    const docdb::DocumentReference ref = *doc;

    runStreakTransaction(
        [ref, days](docdb::Transaction& tx) -> docdb::Status {
            auto read = tx.get(ref);
            if (!read.ok())
                return read.error();
            // A missing document reads as an empty map: no last day and zero counts, which leads
            // to a first streak of 1.
            const docdb::Map data = read->exists() ? read->data() : docdb::Map{};

            const QString last = stringField(data, QStringLiteral("lastCompletionDate"));
            if (last == days.today)
                return std::nullopt; // the day is already counted

            const qint64 current = intField(data, QStringLiteral("currentStreak"));
            const qint64 longest = intField(data, QStringLiteral("longestStreak"));
            const QString start = stringField(data, QStringLiteral("streakStartDate"));
            QString longestStart = stringField(data, QStringLiteral("longestStreakStartDate"));
            QString longestEnd = stringField(data, QStringLiteral("longestStreakEndDate"));

            // A gap, or no earlier day, starts over at 1. With 4 current, 4 longest and yesterday
            // as the last day, the result is 5 and 5, with the longest dates taken from this run.
            // With 4 current, 9 longest and a gap, it is 1 and 9, and the longest dates stay.
            qint64 newStreak = 1;
            QString newStart = days.today;
            if (last == days.yesterday) {
                newStreak = current + 1;
                // A running streak whose start was not stored is given today as its start, so the
                // field is never written empty here.
                newStart = start.isEmpty() ? days.today : start;
            }

            const qint64 newLongest = std::max(longest, newStreak);
            if (newStreak >= longest) {
                // On a tie the running streak takes over the dates.
                longestStart = newStart;
                longestEnd = days.today;
            }
            // Still empty only when the longest streak exceeds the running one and its dates were
            // not stored; the running streak's dates then fill in.
            if (longestStart.isEmpty())
                longestStart = newStart;
            if (longestEnd.isEmpty())
                longestEnd = days.today;

            tx.set(ref, streakDocument(newStreak, newLongest, days.today, newStart, longestStart, longestEnd, days.zone,
                                       days.now));
            return std::nullopt;
        },
        QStringLiteral("streak_transaction_failed"));
}

void StreaksAndCounters::checkStreakOnOpen()
{
    // Works from the published copy, so it does nothing until a streak has been delivered, nor
    // when the streak is already zero.
    if (!m_streakData || m_streakData->currentStreak < 1)
        return;
    const auto doc = m_context.paths.userDoc(kStreakDocument);
    if (!doc)
        return;
    const StreakDays days = StreakDays::at(m_context.clock.now());
    // Yesterday still counts as alive, because a completion today can continue it. With today the
    // 10th, a last day of the 9th is left alone and one of the 8th goes on to the reset.
    if (m_streakData->lastCompletionDate == days.today || m_streakData->lastCompletionDate == days.yesterday)
        return;

    const StreakData published = *m_streakData;
    const docdb::DocumentReference ref = *doc;
    QPointer<StreaksAndCounters> self(this);
    runStreakTransaction(
        [ref, days, published, self](docdb::Transaction& tx) -> docdb::Status {
            auto read = tx.get(ref);
            if (!read.ok()) {
                // A failed read ends the body without an error, unlike in
                // updateStreakOnCompletion. The reset is therefore not kept in m_owed for this
                // reason; a later call decides anew.
                if (self)
                    self->m_context.logWarn(QStringLiteral("checkStreakOnOpen transaction read failed; skipping reset"),
                                            read.error());
                return std::nullopt;
            }
            // A reset must not create a document, nor judge one whose last day cannot be read.
            if (!read->exists())
                return std::nullopt;
            const docdb::Value* lastValue = read->data().value(QStringLiteral("lastCompletionDate"));
            const QString* last = lastValue ? lastValue->asString() : nullptr;
            if (!last)
                return std::nullopt;
            // The document moved on since the published copy was taken.
            if (*last == days.today || *last == days.yesterday)
                return std::nullopt;
            // The last completion day stays and the start is emptied. As that day is neither today
            // nor yesterday, a completion today finds a gap and starts at 1.
            tx.set(ref, streakDocument(0, published.longestStreak, *last, QString(), published.longestStreakStartDate,
                                       published.longestStreakEndDate, days.zone, days.now));
            return std::nullopt;
        },
        QStringLiteral("streak_reset_transaction_failed"));
}

void StreaksAndCounters::runStreakTransaction(docdb::TransactionBody body, const QString& failureLog)
{
    QPointer<StreaksAndCounters> self(this);
    // Taken before the transaction starts, so the answer is judged by the mode it was started in.
    const bool onServer = m_context.keptOnServer();
    m_context.db.runTransaction(
        body, [self, body, failureLog, onServer, told = keptOrTold(failureLog)](const docdb::Status& status) {
            // The status is tested first, since a success holds no error to take a code from.
            const bool unreached = status && (status->code == docdb::ErrorCode::unavailable ||
                                              status->code == docdb::ErrorCode::deadlineExceeded);
            // Success and every other error go to the usual completion, as does any error when no
            // server keeps the documents. A transaction kept for later skips it, so nothing is
            // taken back and no rerun is started by the failure itself, which would loop while the
            // server is away.
            if (!onServer || !unreached)
                return told(status);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, body, failureLog, error = *status] {
                    if (!self)
                        return;
                    self->m_context.logWarn(failureLog + QStringLiteral("; kept until the server takes writes"), error);
                    // Keeps the body with the day keys it captured, so a later run still stands
                    // for the day of the completion or check.
                    self->m_owed.push_back({body, failureLog});
                },
                Qt::QueuedConnection);
        });
}

void StreaksAndCounters::runOwed()
{
    // The list is emptied before anything runs. A transaction that misses the server again is
    // added to the fresh m_owed and not to the list being walked.
    for (Owed& owed : std::exchange(m_owed, {}))
        runStreakTransaction(std::move(owed.body), owed.failureLog);
}

void StreaksAndCounters::incrementTaskCreated()
{
    countStats(kCreated, +1);
}

void StreaksAndCounters::incrementTasksCreated(qint64 count)
{
    // Zero and negative counts are dropped; a negative one would otherwise take the transaction
    // path in countStats.
    if (count > 0)
        countStats(kCreated, count);
}

void StreaksAndCounters::incrementTaskCompleted()
{
    countStats(kCompleted, +1);
}

void StreaksAndCounters::decrementTaskCompleted()
{
    countStats(kCompleted, -1);
}

// Takes one of three ways: gathering while a group is open, a plain increment for a step up, or a
// checked transaction for a step down.
void StreaksAndCounters::countStats(const QString& counter, qint64 step)
{
    const auto doc = m_context.paths.userDoc(kStatsDocument);
    if (!doc)
        return;
    const Timestamp now = m_context.clock.now();

    // Any key other than kCreated is treated as the completed counter, here and below.
    qint64& pending = counter == kCreated ? m_pendingCreated : m_pendingCompleted;
    // Within a group a count taken back nets against the gathered ones, as
    // if each had been written in turn.
    if (m_holds > 0 && (step >= 0 || pending > 0)) {
        pending += step;
        return;
    }
    if (step >= 0) {
        writeIncrements(counter == kCreated ? step : 0, counter == kCreated ? 0 : step);
        return;
    }
    // A reopening after the purge (or on a second device) must not push
    // the stored count below zero, which an increment cannot check.
    const docdb::DocumentReference ref = *doc;
    m_context.db.runTransaction(
        [ref, counter, step, now](docdb::Transaction& tx) -> docdb::Status {
            auto read = tx.get(ref);
            if (!read.ok())
                return read.error();
            qint64 stored = 0;
            if (read->exists())
                if (const docdb::Value* v = read->data().value(counter))
                    stored = v->asInt().value_or(0);
            // A stored 3 with a step of -1 becomes 2. A missing, mistyped or zero count is left
            // unwritten.
            if (stored <= 0)
                return std::nullopt;
            // Merged, so that the other counter in the document keeps its value.
            tx.set(ref, {{counter, std::max<qint64>(0, stored + step)}, {kUpdatedAt, now}}, docdb::SetOptions::merge());
            return std::nullopt;
        },
        keptOrTold(QStringLiteral("stats_write_failed")));

    // The published count moves at once, without waiting for the transaction, under the same rule
    // of not going below zero. If the write is not kept, reloadStored puts back what is stored.
    StatsData stats = m_statsData.value_or(StatsData{0, 0, now});
    qint64& value = counter == kCreated ? stats.totalTasksCreated : stats.totalTasksCompleted;
    if (value > 0)
        value += step;
    stats.updatedAt = now;
    setStatsData(stats);
}

void StreaksAndCounters::writeIncrements(qint64 created, qint64 completed)
{
    const auto doc = m_context.paths.userDoc(kStatsDocument);
    if (!doc)
        return;
    const Timestamp now = m_context.clock.now();
    // Server-side increments add up across devices without a transaction.
    docdb::Map fields{{kUpdatedAt, now}};
    // A counter with no change is left out of the map, and the merge then leaves its stored value
    // alone.
    if (created)
        fields.emplace(kCreated, docdb::FieldValue::increment(created));
    if (completed)
        fields.emplace(kCompleted, docdb::FieldValue::increment(completed));
    doc->set(fields, docdb::SetOptions::merge(), keptOrTold(QStringLiteral("stats_write_failed")));

    // Mirrors the increments on the published copy, starting from zeros when there is none. With 7
    // created shown and 3 added, 10 shows before the server answers.
    StatsData stats = m_statsData.value_or(StatsData{0, 0, now});
    stats.totalTasksCreated += created;
    stats.totalTasksCompleted += completed;
    stats.updatedAt = now;
    setStatsData(stats);
}

void StreaksAndCounters::migrateStatsIfNeeded()
{
    const auto doc = m_context.paths.userDoc(kStatsDocument);
    if (!doc)
        return;
    QPointer<StreaksAndCounters> self(this);
    doc->get([self](const docdb::Result<docdb::DocumentSnapshot>& read) {
        if (!self)
            return;
        // The rest reads the task list as it is when the answer arrives.
        const auto copy = read;
        // The queued call holds its own copy of the answer, since the callback's argument may not
        // last beyond the callback.
        QMetaObject::invokeMethod(
            self.data(),
            [self, copy] {
                if (self)
                    self->applyMigration(copy);
            },
            Qt::QueuedConnection);
    });
}

void StreaksAndCounters::applyMigration(const docdb::Result<docdb::DocumentSnapshot>& read)
{
    if (!read.ok()) {
        // An unreadable document is not a missing one: leave it for the next
        // time the store finishes loading.
        m_context.logWarn(QStringLiteral("stats_read_failed"), read.error());
        return;
    }
    // One field is enough for the document to count as existing, and counts already kept are not
    // overwritten from the task list.
    if (read->exists() && !read->data().empty())
        return;
    // The path is asked for again, because the answer was handled later than the request and the
    // user document may no longer be available.
    const auto doc = m_context.paths.userDoc(kStatsDocument);
    if (!doc)
        return;

    qint64 completed = 0;
    const QList<MKTask>& tasks = m_tasks();
    for (const MKTask& t : tasks)
        if (t.isCompleted)
            ++completed;
    // Every task in the list counts as created: 12 tasks with 5 completed give 12 and 5. Tasks no
    // longer in the list cannot be counted.
    const qint64 created = tasks.size();

    const StatsData stats{completed, created, m_context.clock.now()};
    setStatsData(stats);
    // Published first, then written whole, without merge. toFirestore reads the clock again, so
    // the stored time can be slightly later than the published one.
    doc->set(stats.toFirestore(m_context.clock), docdb::SetOptions{}, keptOrTold(QStringLiteral("stats_write_failed")));
    m_context.logInfo(QStringLiteral("stats migrated: %1 completed, %2 created").arg(completed).arg(created));
}

} // namespace mk
