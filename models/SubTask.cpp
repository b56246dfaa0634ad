#include "models/SubTask.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<SubTask> SubTask::from(const DocumentData& data)
{
    auto id = doc::string(data, "id");
    auto title = doc::string(data, "title");
    if (!id || !title)
        return std::nullopt;
    return SubTask{std::move(*id), std::move(*title), doc::boolean(data, "isCompleted").value_or(false)};
}

DocumentData SubTask::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "title", title);
    doc::put(data, "isCompleted", isCompleted);
    return data;
}

nlohmann::json SubTask::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "isCompleted", isCompleted);
    return json;
}

SubTask SubTask::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    return SubTask{required<QString>(json, "id"), required<QString>(json, "title"),
                   required<bool>(json, "isCompleted")};
}

} // namespace mk
