#pragma once

#include <nlohmann/json.hpp>

namespace mk {

// The shape checks the identity server applies to what clients send; each
// is true when the value has every required member with the right type.
namespace IdentityPayloadChecks {

bool isDiagnosticMetadata(const nlohmann::json& metadata);
bool isDiagnosticBlob(const nlohmann::json& blob);
bool isAppEvent(const nlohmann::json& event);
bool isErrorBatch(const nlohmann::json& batch);

} // namespace IdentityPayloadChecks

} // namespace mk
