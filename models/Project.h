#pragma once

#include "models/DocumentCodec.h"
#include "models/ProjectViewMode.h"
#include "models/SharedProjectMember.h"
#include "models/SharingPermissions.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// A project; also the shape of a member's reference to a shared project and
// of a shared project's information document.
struct Project {
    QString id;
    QString name;
    std::optional<QString> icon;
    std::optional<QString> color;
    qint64 sortOrder = 0;
    ProjectViewMode defaultView = ProjectViewMode::list;
    QStringList kanbanColumns = defaultKanbanColumns();
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<QString> ownerId;
    std::optional<QStringList> memberIds;
    bool isShared = false;
    bool hideFromToday = false;
    bool hideFromInbox = false;
    bool isSharedInbox = false;
    bool isPersonalInbox = false;
    std::optional<QString> friendshipId;
    std::optional<QString> sharedProjectId;
    std::optional<QList<SharedProjectMember>> members;
    std::optional<qint64> memberLimit;
    // The signed-in user's own rights; read, never written to a document.
    std::optional<SharingPermissions> myPermissions;
    std::optional<bool> amOwner;
    // Set by the store while what is stored shows this project's tasks on
    // their way between the user's own tree and its shared tree (a share or
    // unshare cut short and not finished yet); read, never written.
    bool tasksMoving = false;
    std::optional<QString> teamId;
    std::optional<QString> linkedProductId;
    std::optional<QString> linkedProductSlug;
    std::optional<QString> linkedMilestoneId;
    // Absent: the default group.
    std::optional<QString> groupId;
    bool isDeleted = false;
    std::optional<Timestamp> deletedAt;

    static QStringList defaultKanbanColumns();

    // Nothing without string "id" and "name"; everything else falls back to
    // its default.
    static std::optional<Project> from(const DocumentData& data, const Clock& clock = Clock::system());
    // Never holds the member's own rights ("myPermissions", "amOwner", "myRole").
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static Project fromJson(const nlohmann::json& json);

    friend bool operator==(const Project&, const Project&) = default;
};

} // namespace mk
