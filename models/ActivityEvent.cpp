/*
 * Turns activity feed entries into what the app shows and moves them in and out of stored form.
 * One compile-time field table drives reading a document, writing JSON and reading JSON, so a key
 * changed there changes in all three. The event type alone picks the icon and the shape of the
 * sentence; names and details only fill the gaps in it.
 */
#include "models/ActivityEvent.h"

#include "models/FieldTable.h"

namespace mk {

QString iconName(ActivityEventType type)
{
    switch (type) {
    case ActivityEventType::taskAdded: return QStringLiteral("plus.circle.fill");
    case ActivityEventType::taskCompleted: return QStringLiteral("checkmark.circle.fill");
    case ActivityEventType::taskUncompleted: return QStringLiteral("arrow.uturn.backward.circle");
    case ActivityEventType::taskEdited: return QStringLiteral("pencil.circle.fill");
    case ActivityEventType::taskDeleted: return QStringLiteral("trash.circle.fill");
    case ActivityEventType::taskAssigned: return QStringLiteral("person.badge.plus");
    case ActivityEventType::memberJoined: return QStringLiteral("person.crop.circle.badge.plus");
    case ActivityEventType::memberLeft: return QStringLiteral("person.crop.circle.badge.minus");
    case ActivityEventType::memberRemoved: return QStringLiteral("person.crop.circle.badge.xmark");
    case ActivityEventType::roleChanged: return QStringLiteral("person.crop.circle.badge.checkmark");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no default
    // label, the compiler can warn when a new type lacks a case.
    return {};
}

namespace {

using namespace fields;

// The four required keys decide whether a document is an event at all. The target and details
// fields stay absent when missing, which displayMessage tells apart from empty text.
constexpr auto eventFields = table<ActivityEvent>(
    field("id", &ActivityEvent::id, required), field("type", &ActivityEvent::type, required),
    field("actorId", &ActivityEvent::actorId, required), field("actorName", &ActivityEvent::actorName, required),
    field("targetId", &ActivityEvent::targetId), field("targetName", &ActivityEvent::targetName),
    field("details", &ActivityEvent::details), field("createdAt", &ActivityEvent::createdAt, nowWhenMissing));

} // namespace

std::optional<ActivityEvent> ActivityEvent::from(const DocumentData& data, const Clock& clock)
{
    return fromDocument<eventFields>(data, clock);
}

QString ActivityEvent::displayMessage() const
{
    // Only absence falls back; an empty name or detail is used as it is.
    const auto target = [this](const char* fallback) {
        return targetName ? *targetName : QString::fromLatin1(fallback);
    };
    // Falls back in two cases: the event has no details map, or the map lacks this key.
    const auto detail = [this](const char* key, const char* fallback) {
        if (details) {
            const auto it = details->constFind(QString::fromLatin1(key));
            if (it != details->constEnd())
                return *it;
        }
        return QString::fromLatin1(fallback);
    };
    // The quotes go round the fallback too, so an event with no target name reads: Ana added "a
    // task".
    const auto quotedTask = [&] { return QLatin1Char('"') + target("a task") + QLatin1Char('"'); };

    switch (type) {
    case ActivityEventType::taskAdded: return actorName + QLatin1String(" added ") + quotedTask();
    case ActivityEventType::taskCompleted: return actorName + QLatin1String(" completed ") + quotedTask();
    case ActivityEventType::taskUncompleted: return actorName + QLatin1String(" uncompleted ") + quotedTask();
    case ActivityEventType::taskEdited: return actorName + QLatin1String(" edited ") + quotedTask();
    case ActivityEventType::taskDeleted: return actorName + QLatin1String(" deleted ") + quotedTask();
    case ActivityEventType::taskAssigned:
        // With actor Ana, target Milk and assigneeName Sam this gives: Ana assigned "Milk" to Sam.
        // With no details it ends in "to someone".
        return actorName + QLatin1String(" assigned ") + quotedTask() + QLatin1String(" to ") +
               detail("assigneeName", "someone");
    case ActivityEventType::memberJoined: return actorName + QLatin1String(" joined the project");
    case ActivityEventType::memberLeft: return actorName + QLatin1String(" left the project");
    case ActivityEventType::memberRemoved: return actorName + QLatin1String(" removed ") + target("a member");
    case ActivityEventType::roleChanged:
        return actorName + QLatin1String(" changed ") + target("someone") + QLatin1String("'s role to ") +
               detail("newRole", "a role");
    }
    return actorName;
}

nlohmann::json ActivityEvent::toJson() const
{
    return fields::toJson<eventFields>(*this);
}

ActivityEvent ActivityEvent::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<eventFields>(json);
}

} // namespace mk
