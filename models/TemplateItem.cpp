/*
 * Carries one template line between its map in the template's document, JSON and the struct, with
 * one field table behind all four conversions.
 */
#include "models/TemplateItem.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

constexpr auto recordFields = table<TemplateItem>(field("id", &TemplateItem::id, required),
                                                  field("title", &TemplateItem::title, required),
                                                  field("sortOrder", &TemplateItem::sortOrder));

} // namespace

std::optional<TemplateItem> TemplateItem::from(const DocumentData& data)
{
    // No field in the table holds a time, so the clock is passed just to satisfy the shared
    // reader.
    return fromDocument<recordFields>(data, Clock::system());
}

DocumentData TemplateItem::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

nlohmann::json TemplateItem::toJson() const
{
    return fields::toJson<recordFields>(*this);
}

TemplateItem TemplateItem::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
