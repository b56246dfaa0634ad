#include "models/MKNote.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<MKNote> MKNote::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    auto title = doc::string(data, "title");
    if (!id || !title)
        return std::nullopt;
    const Timestamp now = clock.now();
    MKNote note;
    note.id = std::move(*id);
    note.title = std::move(*title);
    note.body = doc::string(data, "body").value_or(QString());
    note.projectId = doc::string(data, "projectId");
    note.createdAt = doc::timestamp(data, "createdAt").value_or(now);
    note.updatedAt = doc::timestamp(data, "updatedAt").value_or(now);
    note.createdBy = doc::string(data, "createdBy");
    note.sortOrder = doc::integer(data, "sortOrder").value_or(0);
    return note;
}

DocumentData MKNote::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "title", title);
    doc::put(data, "body", body);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    doc::put(data, "sortOrder", sortOrder);
    doc::put(data, "projectId", projectId);
    doc::put(data, "createdBy", createdBy);
    return data;
}

nlohmann::json MKNote::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "body", body);
    put(json, "projectId", projectId);
    put(json, "createdAt", createdAt);
    put(json, "updatedAt", updatedAt);
    put(json, "createdBy", createdBy);
    put(json, "sortOrder", sortOrder);
    return json;
}

MKNote MKNote::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    MKNote note;
    note.id = required<QString>(json, "id");
    note.title = required<QString>(json, "title");
    note.body = required<QString>(json, "body");
    note.projectId = optional<QString>(json, "projectId");
    note.createdAt = required<Timestamp>(json, "createdAt");
    note.updatedAt = required<Timestamp>(json, "updatedAt");
    note.createdBy = optional<QString>(json, "createdBy");
    note.sortOrder = required<qint64>(json, "sortOrder");
    return note;
}

} // namespace mk
