#pragma once

#include "models/ActivityEventType.h"
#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QMap>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One entry of a shared project's activity feed. Read only: nothing writes
// activity documents from this record.
struct ActivityEvent {
    QString id;
    ActivityEventType type = ActivityEventType::taskAdded;
    QString actorId;
    QString actorName;
    // The task or member the action concerned.
    std::optional<QString> targetId;
    std::optional<QString> targetName;
    // The sentences read "assigneeName" and "newRole".
    std::optional<QMap<QString, QString>> details;
    Timestamp createdAt;

    // Nothing without string "id", "actorId", "actorName" and a known "type".
    static std::optional<ActivityEvent> from(const DocumentData& data, const Clock& clock = Clock::system());

    // The English sentence the feed shows, beginning with the actor's name.
    QString displayMessage() const;

    nlohmann::json toJson() const;
    static ActivityEvent fromJson(const nlohmann::json& json);

    friend bool operator==(const ActivityEvent&, const ActivityEvent&) = default;
};

} // namespace mk
