/*
 * Maintains the streak of days with a completed task in the user's streaks document.
 * updateStreakOnCompletion extends or restarts the streak, and checkStreakOnOpen sets it to zero
 * once the last completion lies outside today and yesterday. Both fix the day keys first, then
 * decide inside a transaction from the stored document and write through streakDocument.
 * m_streakData is only read here, as a cheap first test and as the source of the longest-streak
 * values kept by a reset.
 */
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"

#include <QPointer>

namespace mk {

namespace {

const QString kStreakDocument = QStringLiteral("streaks");

// Today's and yesterday's "yyyy-MM-dd" keys in the device's zone right now,
// plus that zone, all taken once before a transaction so every retry of its
// body decides the same way.
struct StreakDays {
    QString today;
    QString yesterday;
    QString zone;

    // Yesterday comes from calendar arithmetic rather than from subtracting 24 hours, since a day
    // lasts 23 or 25 hours when clocks change. If the calendar gives no result, both keys name
    // today.
    static StreakDays at(Timestamp now)
    {
        const Calendar calendar;
        const DateFormat& iso = DateFormatting::isoDate();
        return {iso.format(now), iso.format(calendar.adding(CalendarUnit::Day, -1, now).value_or(now)),
                calendar.zoneId()};
    }
};

// Missing, non-string and empty values all read as an empty string, which the callers test with
// isEmpty.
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

// Callers write this map without a merge option, so they must pass every field, including those
// that should keep their value.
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

void FirestoreService::updateStreakOnCompletion()
{
    const auto doc = m_paths.userDoc(kStreakDocument);
    if (!doc)
        return;
    // One instant serves both the day keys and updatedAt, so the two agree even around midnight.
    const Timestamp now = m_clock.now();
    const StreakDays days = StreakDays::at(now);
    const docdb::DocumentReference ref = *doc;

    QPointer<FirestoreService> self(this);
    m_db.runTransaction(
        [ref, days, now](docdb::Transaction& tx) -> docdb::Status {
            auto read = tx.get(ref);
            if (!read.ok())
                return read.error();
            // With no document all fields read as empty or 0, so the first completion starts a
            // streak of 1.
            const docdb::Map data = read->exists() ? read->data() : docdb::Map{};

            const QString last = stringField(data, QStringLiteral("lastCompletionDate"));
            if (last == days.today)
                return std::nullopt; // the day is already counted

            const qint64 current = intField(data, QStringLiteral("currentStreak"));
            const qint64 longest = intField(data, QStringLiteral("longestStreak"));
            const QString start = stringField(data, QStringLiteral("streakStartDate"));
            QString longestStart = stringField(data, QStringLiteral("longestStreakStartDate"));
            QString longestEnd = stringField(data, QStringLiteral("longestStreakEndDate"));

            // Assumes a restart unless the last completion was yesterday. With a stored streak of
            // 4, a last date of yesterday gives 5 and keeps the start date; an older date gives 1,
            // starting today.
            qint64 newStreak = 1;
            QString newStart = days.today;
            if (last == days.yesterday) {
                newStreak = current + 1;
                newStart = start.isEmpty() ? days.today : start;
            }

            const qint64 newLongest = std::max(longest, newStreak);
            // With a longest of 7, reaching 7 moves the dates to the running streak, while
            // reaching 3 leaves them as stored.
            if (newStreak >= longest) {
                // On a tie the running streak takes over the dates.
                longestStart = newStart;
                longestEnd = days.today;
            }
            // Reached with an empty value only if a longer earlier streak was stored without its
            // dates.
            if (longestStart.isEmpty())
                longestStart = newStart;
            if (longestEnd.isEmpty())
                longestEnd = days.today;

            tx.set(ref, streakDocument(newStreak, newLongest, days.today, newStart, longestStart, longestEnd,
                                       days.zone, now));
            return std::nullopt;
        },
        [self](const docdb::Status& status) {
            if (status && self)
                self->logError(QStringLiteral("streak_transaction_failed"), *status);
        });
}

void FirestoreService::checkStreakOnOpen()
{
    // Nothing to reset while the streak is not loaded or is already zero.
    if (!m_streakData || m_streakData->currentStreak < 1)
        return;
    const auto doc = m_paths.userDoc(kStreakDocument);
    if (!doc)
        return;
    const Timestamp now = m_clock.now();
    const StreakDays days = StreakDays::at(now);
    // Yesterday still counts as alive because a completion later today can extend the streak.
    if (m_streakData->lastCompletionDate == days.today || m_streakData->lastCompletionDate == days.yesterday)
        return;

    // Copied by value because m_streakData may change before the transaction body runs or is
    // retried.
    const StreakData published = *m_streakData;
    const docdb::DocumentReference ref = *doc;
    QPointer<FirestoreService> self(this);
    m_db.runTransaction(
        [ref, days, now, published, self](docdb::Transaction& tx) -> docdb::Status {
            auto read = tx.get(ref);
            // A failed read is logged here and then reported as success, so the completion
            // callback does not log it a second time as a failed reset.
            if (!read.ok()) {
                if (self)
                    self->logWarn(QStringLiteral("checkStreakOnOpen transaction read failed; skipping reset"),
                                  read.error());
                return std::nullopt;
            }
            if (!read->exists())
                return std::nullopt;
            const docdb::Value* lastValue = read->data().value(QStringLiteral("lastCompletionDate"));
            const QString* last = lastValue ? lastValue->asString() : nullptr;
            // Without a readable last date nobody can tell whether the streak lapsed, so the
            // document stays as it is.
            if (!last)
                return std::nullopt;
            // The document moved on since the published copy was taken.
            if (*last == days.today || *last == days.yesterday)
                return std::nullopt;
            // The last completion date is kept rather than set to today; otherwise
            // updateStreakOnCompletion would take today as already counted. A completion after the
            // reset therefore starts again at 1.
            tx.set(ref, streakDocument(0, published.longestStreak, *last, QString(), published.longestStreakStartDate,
                                       published.longestStreakEndDate, days.zone, now));
            return std::nullopt;
        },
        [self](const docdb::Status& status) {
            if (status && self)
                self->logError(QStringLiteral("streak_reset_transaction_failed"), *status);
        });
}

} // namespace mk
