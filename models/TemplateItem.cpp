#include "models/TemplateItem.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<TemplateItem> TemplateItem::from(const DocumentData& data)
{
    auto id = doc::string(data, "id");
    auto title = doc::string(data, "title");
    if (!id || !title)
        return std::nullopt;
    return TemplateItem{std::move(*id), std::move(*title), doc::integer(data, "sortOrder").value_or(0)};
}

DocumentData TemplateItem::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "title", title);
    doc::put(data, "sortOrder", sortOrder);
    return data;
}

nlohmann::json TemplateItem::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "sortOrder", sortOrder);
    return json;
}

TemplateItem TemplateItem::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    return TemplateItem{required<QString>(json, "id"), required<QString>(json, "title"),
                        required<qint64>(json, "sortOrder")};
}

} // namespace mk
