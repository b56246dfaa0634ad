/*
 * Converts a repeat rule to and from documents and JSON through one shared field table.
 */
#include "models/RecurringRule.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

// Only frequency is required. A missing interval becomes 1, and nextOccurrence also treats 0 or
// less as 1.
constexpr auto recordFields = table<RecurringRule>(
    field("frequency", &RecurringRule::frequency, required),
    field("interval", &RecurringRule::interval, none, [](const DocumentData&) { return qint64(1); }),
    field("daysOfWeek", &RecurringRule::daysOfWeek), field("endDate", &RecurringRule::endDate));

} // namespace

std::optional<RecurringRule> RecurringRule::from(const DocumentData* data)
{
    if (!data)
        return std::nullopt;
    // fromDocument takes a clock, though no field here uses nowWhenMissing.
    return fromDocument<recordFields>(*data, Clock::system());
}

DocumentData RecurringRule::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

nlohmann::json RecurringRule::toJson() const
{
    return fields::toJson<recordFields>(*this);
}

RecurringRule RecurringRule::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
