#pragma once

#include "models/DocumentCodec.h"
#include "models/SharingPermissions.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One member of a shared project or shared template; identified by `userId`.
struct SharedProjectMember {
    QString userId;
    QString displayName;
    std::optional<QString> email;
    SharingPermissions permissions;
    bool isOwner = false;
    Timestamp joinedAt;

    // Nothing without string `userId` and `displayName`. Reads the older
    // "role" string when there is no permissions map; never writes it.
    static std::optional<SharedProjectMember> from(const DocumentData& data, const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static SharedProjectMember fromJson(const nlohmann::json& json);

    friend bool operator==(const SharedProjectMember&, const SharedProjectMember&) = default;
};

} // namespace mk
