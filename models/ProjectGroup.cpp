/*
 * Builds the default project folder, matches items to folders, and converts folders to and from
 * documents and JSON. Reading a document is lenient about order and dates, while reading JSON asks
 * for all five fields.
 */
#include "models/ProjectGroup.h"

#include "models/JsonCodec.h"

namespace mk {

const ProjectGroup& ProjectGroup::default_()
{
    // The lambda runs once, on the first call; both dates hold that moment, so they differ between
    // runs of the program.
    static const ProjectGroup group = [] {
        const Timestamp now = Clock::system().now();
        return ProjectGroup{QString(defaultId), QStringLiteral("Projects"), 0, now, now};
    }();
    return group;
}

std::optional<QString> ProjectGroup::storedGroupId(const QString& chosenGroupId)
{
    if (chosenGroupId == defaultId)
        return std::nullopt;
    return chosenGroupId;
}

bool ProjectGroup::contains(const std::optional<QString>& groupId) const
{
    // An item without a groupId matches only the folder whose id is defaultId.
    return groupId ? *groupId == id : id == defaultId;
}

std::optional<ProjectGroup> ProjectGroup::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    auto name = doc::string(data, "name");
    if (!id || !name)
        return std::nullopt;
    // Read once, so a document missing both dates gets two equal ones.
    const Timestamp now = clock.now();
    // id and name are moved from, so the checks above must come first.
    return ProjectGroup{std::move(*id), std::move(*name), doc::integer(data, "sortOrder").value_or(0),
              doc::timestamp(data, "createdAt").value_or(now), doc::timestamp(data, "updatedAt").value_or(now)};
}

DocumentData ProjectGroup::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "name", name);
    doc::put(data, "sortOrder", sortOrder);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    return data;
}

nlohmann::json ProjectGroup::toJson() const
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

ProjectGroup ProjectGroup::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    // No fallback here: sortOrder and both dates are required too, unlike in from.
    return ProjectGroup{required<QString>(json, "id"), required<QString>(json, "name"), required<qint64>(json, "sortOrder"),
              required<Timestamp>(json, "createdAt"), required<Timestamp>(json, "updatedAt")};
}

} // namespace mk
