#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The server's policy for this library's version. Unlike the rest of the
// server's JSON, its keys are camel case.
struct LibVersionPolicy {
    std::optional<QString> minVersion;
    std::optional<QString> currentVersion;
    std::optional<QString> replacement;
    std::optional<QString> reason;
    std::optional<Timestamp> expires;

    static LibVersionPolicy fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    friend bool operator==(const LibVersionPolicy&, const LibVersionPolicy&) = default;
};

} // namespace mk
