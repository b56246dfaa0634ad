#pragma once

#include "cloud/docdb/Value.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

class Clock;

// The user's streak document, mk_users/{uid}/profile/streaks; keys equal the
// field names.
struct StreakData {
    qint64 currentStreak = 0;
    qint64 longestStreak = 0;
    QString lastCompletionDate;
    QString streakStartDate;
    QString longestStreakStartDate;
    QString longestStreakEndDate;
    QString timezone;
    Timestamp updatedAt;

    // Never fails: a missing or mistyped key takes its default (the current
    // zone for "timezone", the moment of decoding for "updatedAt").
    static StreakData from(const docdb::Map& data, const Clock& clock);
    friend bool operator==(const StreakData&, const StreakData&) = default;
};

// The user's statistics document, mk_users/{uid}/profile/stats.
struct StatsData {
    qint64 totalTasksCompleted = 0;
    qint64 totalTasksCreated = 0;
    Timestamp updatedAt;

    static StatsData from(const docdb::Map& data, const Clock& clock);
    // The counts, stamped with the moment of encoding rather than the stored
    // updatedAt.
    docdb::Map toFirestore(const Clock& clock) const;
    friend bool operator==(const StatsData&, const StatsData&) = default;
};

// One undoable action shown in the undo banner.
struct UndoAction {
    enum class UndoType { deleted, completed, projectDeleted, templateDeleted };

    std::optional<MKTask> task;
    QList<MKTask> extraTasks;
    UndoType type = UndoType::deleted;
    QString id;
    std::optional<Project> project;
    std::optional<TaskTemplate> template_;

    int taskCount() const { return int(extraTasks.size()) + (task ? 1 : 0); }
    QString message() const;
    friend bool operator==(const UndoAction&, const UndoAction&) = default;
};

} // namespace mk
