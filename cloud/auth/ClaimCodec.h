#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/docdb/Value.h"

#include <nlohmann/json.hpp>

namespace mk::auth {

// Token claims travel as JSON but are handed to callers as database values,
// the form callable functions and access rules already speak. Only the types
// JSON can carry convert: null, booleans, integers, finite doubles, strings,
// arrays and maps. Integers stay integers and doubles stay doubles.

// Fails with invalidArgument on a timestamp, bytes, a sentinel, a non-finite
// double or nesting deeper than maxClaimDepth.
AuthResult<nlohmann::json> claimsToJson(const docdb::Map& claims);

// nullopt unless `object` is a JSON object within maxClaimDepth. Integers
// beyond the 64-bit signed range become doubles.
std::optional<docdb::Map> claimsFromJson(const nlohmann::json& object);

inline constexpr int maxClaimDepth = 16;

} // namespace mk::auth
