/*
 * Turns the user's streak and statistics documents into values and back, and words the undo
 * banner. Decoding goes key by key through three small helpers, so one bad field costs only its
 * own default and the rest is still read. Encoding exists here for the statistics alone. Time
 * comes from the clock passed in, while the default zone comes from the calendar.
 */
#include "store/StoreValues.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"

namespace mk {

namespace {

// A missing key and a value of another type both end in the fallback; a stored 0 is kept.
qint64 intOr(const docdb::Map& data, const char* key, qint64 fallback)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    return (v ? v->asInt() : std::nullopt).value_or(fallback);
}

QString stringOr(const docdb::Map& data, const char* key, const QString& fallback)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : fallback;
}

Timestamp timestampOr(const docdb::Map& data, const char* key, Timestamp fallback)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    return (v ? v->asTimestamp() : std::nullopt).value_or(fallback);
}

} // namespace

StreakData StreakData::from(const docdb::Map& data, const Clock& clock)
{
    StreakData s;
    s.currentStreak = intOr(data, "currentStreak", 0);
    s.longestStreak = intOr(data, "longestStreak", 0);
    s.lastCompletionDate = stringOr(data, "lastCompletionDate", {});
    s.streakStartDate = stringOr(data, "streakStartDate", {});
    s.longestStreakStartDate = stringOr(data, "longestStreakStartDate", {});
    s.longestStreakEndDate = stringOr(data, "longestStreakEndDate", {});
    s.timezone = stringOr(data, "timezone", Calendar().zoneId());
    // Without a stored time, two decodings of one document can differ here and so compare unequal.
    s.updatedAt = timestampOr(data, "updatedAt", clock.now());
    return s;
}

StatsData StatsData::from(const docdb::Map& data, const Clock& clock)
{
    StatsData s;
    s.totalTasksCompleted = intOr(data, "totalTasksCompleted", 0);
    s.totalTasksCreated = intOr(data, "totalTasksCreated", 0);
    s.updatedAt = timestampOr(data, "updatedAt", clock.now());
    return s;
}

docdb::Map StatsData::toFirestore(const Clock& clock) const
{
    return {{QStringLiteral("totalTasksCompleted"), totalTasksCompleted},
            {QStringLiteral("totalTasksCreated"), totalTasksCreated},
            {QStringLiteral("updatedAt"), clock.now()}};
}

QString UndoAction::message() const
{
    switch (type) {
    case UndoType::deleted:
        // The main task and the extra ones count together: a task with two extras reads "3 tasks
        // deleted", while 0 or 1 takes the singular.
        return taskCount() < 2 ? QStringLiteral("Task deleted")
                               : QString::number(taskCount()) + QStringLiteral(" tasks deleted");
    case UndoType::completed: return QStringLiteral("Task completed");
    case UndoType::projectDeleted: return QStringLiteral("Project deleted");
    case UndoType::templateDeleted: return QStringLiteral("Template deleted");
    }
    return {};
}

} // namespace mk
