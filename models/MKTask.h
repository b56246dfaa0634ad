#pragma once

#include "models/DocumentCodec.h"
#include "models/RecurringRule.h"
#include "models/SubTask.h"
#include "models/TaskPriority.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

class Calendar;

struct SubtaskProgress {
    qint64 completed = 0;
    qint64 total = 0;
    friend bool operator==(const SubtaskProgress&, const SubtaskProgress&) = default;
};

// The task. Whoever creates one sets every field; the record has no
// construction logic of its own.
struct MKTask {
    QString id;
    QString title;
    std::optional<QString> notes;
    std::optional<Timestamp> dueDate;
    // "HH:mm" as the editor and the smart input write it; not checked here.
    std::optional<QString> dueTime;
    std::optional<TaskPriority> priority;
    // Absent: the task is in the Inbox.
    std::optional<QString> projectId;
    bool isCompleted = false;
    std::optional<Timestamp> completedAt;
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<RecurringRule> recurringRule;
    qint64 sortOrder = 0;
    // Absent: the board shows the task in "todo".
    std::optional<QString> kanbanColumn;
    std::optional<QList<SubTask>> subtasks;
    std::optional<QString> createdBy;
    std::optional<QString> createdByName;
    std::optional<QString> completedBy;
    std::optional<QString> completedByName;
    std::optional<QStringList> assigneeIds;
    std::optional<QMap<QString, QString>> assigneeNames;
    // Minutes before the due moment; -1 means the user turned the reminder off.
    std::optional<qint64> reminderMinutes;
    bool isDeleted = false;
    std::optional<Timestamp> deletedAt;

    // The identity is the stored `id` string, else `documentId`; without
    // either, or without a string `title`, there is no task. Missing
    // creation and update times take `clock`'s now.
    static std::optional<MKTask> from(const DocumentData& data, const std::optional<QString>& documentId = std::nullopt,
                                      const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static MKTask fromJson(const nlohmann::json& json);

    // Not completed, and due on a day before today; the due time plays no part.
    bool isOverdue() const;
    bool isOverdue(Timestamp now, const Calendar& calendar) const;

    // Nothing without subtasks.
    std::optional<SubtaskProgress> subtaskProgress() const;

    friend bool operator==(const MKTask&, const MKTask&) = default;
};

} // namespace mk

// Every member is a Qt container, a plain value or an optional of those, none
// pointing into itself: lists of thousands of tasks move them with memmove
// when a task is inserted or removed in the middle.
Q_DECLARE_TYPEINFO(mk::MKTask, Q_RELOCATABLE_TYPE);
