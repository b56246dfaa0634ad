#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One friendship as the signed-in user sees it. The store makes these field
// by field from friendship documents; the record is never written.
struct Friend {
    // The friendship document's id.
    QString id;
    // The other user.
    QString userId;
    QString displayName;
    std::optional<QString> email;
    QString friendCode;
    Timestamp addedAt;

    nlohmann::json toJson() const;
    static Friend fromJson(const nlohmann::json& json);

    friend bool operator==(const Friend&, const Friend&) = default;
};

} // namespace mk
