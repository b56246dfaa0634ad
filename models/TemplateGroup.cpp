/*
 * Implements the template group: its default instance, the rule for how membership is stored, and
 * the document and JSON conversions. A template in the default group stores no group id, and
 * storedGroupId() and contains() are the writing and reading sides of that rule, so they must
 * change together. Documents are read with fallbacks for position and dates, while the JSON reader
 * requires every field.
 */
#include "models/TemplateGroup.h"

#include "models/JsonCodec.h"

namespace mk {

const TemplateGroup& TemplateGroup::default_()
{
    // Built on the first call and shared from then on, so its dates are the time of that call and
    // stay the same while the process runs.
    static const TemplateGroup group = [] {
        const Timestamp now = Clock::system().now();
        return TemplateGroup{QString(defaultId), QStringLiteral("Templates"), 0, now, now};
    }();
    return group;
}

std::optional<QString> TemplateGroup::storedGroupId(const QString& chosenGroupId)
{
    if (chosenGroupId == defaultId)
        return std::nullopt;
    return chosenGroupId;
}

bool TemplateGroup::contains(const std::optional<QString>& groupId) const
{
    // Without a group id, the answer is true for the default group alone. The default group's own
    // id, if one was stored, matches it as well.
    return groupId ? *groupId == id : id == defaultId;
}

std::optional<TemplateGroup> TemplateGroup::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    auto name = doc::string(data, "name");
    if (!id || !name)
        return std::nullopt;
    // Read once, so that a document lacking both dates gets the same time for each.
    const Timestamp now = clock.now();
    return TemplateGroup{std::move(*id), std::move(*name), doc::integer(data, "sortOrder").value_or(0),
              doc::timestamp(data, "createdAt").value_or(now), doc::timestamp(data, "updatedAt").value_or(now)};
}

DocumentData TemplateGroup::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "name", name);
    doc::put(data, "sortOrder", sortOrder);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    return data;
}

nlohmann::json TemplateGroup::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "sortOrder", sortOrder);
    put(json, "createdAt", createdAt);
    put(json, "updatedAt", updatedAt);
    return json;
}

TemplateGroup TemplateGroup::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    // The values are positional and must follow the field order of the group struct.
    return TemplateGroup{required<QString>(json, "id"), required<QString>(json, "name"), required<qint64>(json, "sortOrder"),
              required<Timestamp>(json, "createdAt"), required<Timestamp>(json, "updatedAt")};
}

} // namespace mk
