#include "models/ActivityEvent.h"

#include "models/JsonCodec.h"

namespace mk {

QString iconName(ActivityEventType type)
{
    switch (type) {
    case ActivityEventType::taskAdded:
        return QStringLiteral("plus.circle.fill");
    case ActivityEventType::taskCompleted:
        return QStringLiteral("checkmark.circle.fill");
    case ActivityEventType::taskUncompleted:
        return QStringLiteral("arrow.uturn.backward.circle");
    case ActivityEventType::taskEdited:
        return QStringLiteral("pencil.circle.fill");
    case ActivityEventType::taskDeleted:
        return QStringLiteral("trash.circle.fill");
    case ActivityEventType::taskAssigned:
        return QStringLiteral("person.badge.plus");
    case ActivityEventType::memberJoined:
        return QStringLiteral("person.crop.circle.badge.plus");
    case ActivityEventType::memberLeft:
        return QStringLiteral("person.crop.circle.badge.minus");
    case ActivityEventType::memberRemoved:
        return QStringLiteral("person.crop.circle.badge.xmark");
    case ActivityEventType::roleChanged:
        return QStringLiteral("person.crop.circle.badge.checkmark");
    }
    return {};
}

std::optional<ActivityEvent> ActivityEvent::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    const auto type = doc::enumeration<ActivityEventType>(data, "type");
    auto actorId = doc::string(data, "actorId");
    auto actorName = doc::string(data, "actorName");
    if (!id || !type || !actorId || !actorName)
        return std::nullopt;
    ActivityEvent event;
    event.id = std::move(*id);
    event.type = *type;
    event.actorId = std::move(*actorId);
    event.actorName = std::move(*actorName);
    event.targetId = doc::string(data, "targetId");
    event.targetName = doc::string(data, "targetName");
    event.details = doc::stringMap(data, "details");
    event.createdAt = doc::timestamp(data, "createdAt").value_or(clock.now());
    return event;
}

QString ActivityEvent::displayMessage() const
{
    // Only absence falls back; an empty name or detail is used as it is.
    const auto target = [this](const char* fallback) {
        return targetName ? *targetName : QString::fromLatin1(fallback);
    };
    const auto detail = [this](const char* key, const char* fallback) {
        if (details) {
            const auto it = details->constFind(QString::fromLatin1(key));
            if (it != details->constEnd())
                return *it;
        }
        return QString::fromLatin1(fallback);
    };
    const auto quotedTask = [&] { return QLatin1Char('"') + target("a task") + QLatin1Char('"'); };

    switch (type) {
    case ActivityEventType::taskAdded:
        return actorName + QLatin1String(" added ") + quotedTask();
    case ActivityEventType::taskCompleted:
        return actorName + QLatin1String(" completed ") + quotedTask();
    case ActivityEventType::taskUncompleted:
        return actorName + QLatin1String(" uncompleted ") + quotedTask();
    case ActivityEventType::taskEdited:
        return actorName + QLatin1String(" edited ") + quotedTask();
    case ActivityEventType::taskDeleted:
        return actorName + QLatin1String(" deleted ") + quotedTask();
    case ActivityEventType::taskAssigned:
        return actorName + QLatin1String(" assigned ") + quotedTask() + QLatin1String(" to ") + detail("assigneeName", "someone");
    case ActivityEventType::memberJoined:
        return actorName + QLatin1String(" joined the project");
    case ActivityEventType::memberLeft:
        return actorName + QLatin1String(" left the project");
    case ActivityEventType::memberRemoved:
        return actorName + QLatin1String(" removed ") + target("a member");
    case ActivityEventType::roleChanged:
        return actorName + QLatin1String(" changed ") + target("someone") + QLatin1String("'s role to ") + detail("newRole", "a role");
    }
    return actorName;
}

nlohmann::json ActivityEvent::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "type", type);
    put(json, "actorId", actorId);
    put(json, "actorName", actorName);
    put(json, "targetId", targetId);
    put(json, "targetName", targetName);
    put(json, "details", details);
    put(json, "createdAt", createdAt);
    return json;
}

ActivityEvent ActivityEvent::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    ActivityEvent event;
    event.id = required<QString>(json, "id");
    event.type = required<ActivityEventType>(json, "type");
    event.actorId = required<QString>(json, "actorId");
    event.actorName = required<QString>(json, "actorName");
    event.targetId = optional<QString>(json, "targetId");
    event.targetName = optional<QString>(json, "targetName");
    event.details = optional<QMap<QString, QString>>(json, "details");
    event.createdAt = required<Timestamp>(json, "createdAt");
    return event;
}

} // namespace mk
