#pragma once

#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// A named folder of projects in the sidebar. Projects name their group by
// `groupId`; the built-in default group is never stored, and a project filed
// under it carries no `groupId` at all.
struct ProjectGroup {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    Timestamp createdAt;
    Timestamp updatedAt;

    static constexpr QLatin1StringView defaultId{"__default__"};

    // The built-in group "Projects" with the id "__default__", made on first use
    // and then the same value for the life of the process.
    static const ProjectGroup& default_();

    // The `groupId` to store for a chosen group: none for the default group.
    static std::optional<QString> storedGroupId(const QString& chosenGroupId);
    // Whether an item with this stored `groupId` is filed in this group.
    bool contains(const std::optional<QString>& groupId) const;

    // Nothing without string "id" and "name".
    static std::optional<ProjectGroup> from(const DocumentData& data, const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static ProjectGroup fromJson(const nlohmann::json& json);

    friend bool operator==(const ProjectGroup&, const ProjectGroup&) = default;
};

} // namespace mk
