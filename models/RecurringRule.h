#pragma once

#include "models/DocumentCodec.h"
#include "models/RecurringFrequency.h"
#include "platform/Timestamp.h"

#include <QList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

class Calendar;

// How a task repeats; stored only inside its task.
struct RecurringRule {
    RecurringFrequency frequency = RecurringFrequency::daily;
    qint64 interval = 1;
    // Weekly rules: 1 = Monday ... 7 = Sunday. Other numbers are kept as
    // stored but match no day.
    std::optional<QList<qint64>> daysOfWeek;
    // No occurrence follows a date at or after this instant.
    std::optional<Timestamp> endDate;

    // Nothing for no map, an empty map, or one without a known `frequency`.
    static std::optional<RecurringRule> from(const DocumentData* data);
    static std::optional<RecurringRule> from(const DocumentData& data) { return from(&data); }
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static RecurringRule fromJson(const nlohmann::json& json);

    // The due date that follows `after`, with its time of day, in the current
    // calendar; always strictly later than `after`, or nothing.
    std::optional<Timestamp> nextOccurrence(Timestamp after) const;
    std::optional<Timestamp> nextOccurrence(Timestamp after, const Calendar& calendar) const;

    friend bool operator==(const RecurringRule&, const RecurringRule&) = default;
};

} // namespace mk
