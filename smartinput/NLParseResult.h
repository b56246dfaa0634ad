#pragma once

#include "models/RecurringRule.h"
#include "models/TaskPriority.h"
#include "platform/Timestamp.h"
#include "smartinput/NLChipInfo.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

// The task fields read from one typed line.
struct NLParseResult {
    // What is left once the recognised phrases are gone, whitespace runs
    // collapsed to one space; the whole input when nothing else is left.
    QString title;
    // The start of the due day in the parsing calendar.
    std::optional<Timestamp> dueDate;
    // "HH:mm", 24-hour.
    std::optional<QString> dueTime;
    std::optional<RecurringRule> recurringRule;
    // Only ever high or medium.
    std::optional<TaskPriority> priority;
    // The project name of a tag as typed; empty for a trailing lone "#".
    std::optional<QString> projectQuery;
    // In the order the stages recognised their phrases.
    QList<NLChipInfo> chips;

    bool hasNLContent() const;
};

} // namespace mk
