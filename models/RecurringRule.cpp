#include "models/RecurringRule.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<RecurringRule> RecurringRule::from(const DocumentData* data)
{
    if (!data || doc::isEmpty(*data))
        return std::nullopt;
    const auto frequency = doc::enumeration<RecurringFrequency>(*data, "frequency");
    if (!frequency)
        return std::nullopt;
    RecurringRule rule;
    rule.frequency = *frequency;
    rule.interval = doc::integer(*data, "interval").value_or(1);
    rule.daysOfWeek = doc::integerList(*data, "daysOfWeek");
    rule.endDate = doc::timestamp(*data, "endDate");
    return rule;
}

DocumentData RecurringRule::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "frequency", frequency);
    doc::put(data, "interval", interval);
    doc::put(data, "daysOfWeek", daysOfWeek);
    doc::put(data, "endDate", endDate);
    return data;
}

nlohmann::json RecurringRule::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "frequency", frequency);
    put(json, "interval", interval);
    put(json, "daysOfWeek", daysOfWeek);
    put(json, "endDate", endDate);
    return json;
}

RecurringRule RecurringRule::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    RecurringRule rule;
    rule.frequency = required<RecurringFrequency>(json, "frequency");
    rule.interval = required<qint64>(json, "interval");
    rule.daysOfWeek = optional<QList<qint64>>(json, "daysOfWeek");
    rule.endDate = optional<Timestamp>(json, "endDate");
    return rule;
}

} // namespace mk
