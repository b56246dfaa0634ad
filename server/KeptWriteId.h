#pragma once

#include "cloud/docdb/Engine.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace mk::server {

// The id a client's kept write travels with ("writeId": its device, its
// sequence there, the write it was sent behind and how far the device has
// its answers, the digests of the write and of the one before it), for the
// user the session knows. None when the request has no
// id (a client that sends none gets each write applied as it comes); the
// refusal when the id is malformed.
docdb::Result<std::optional<docdb::Engine::KeptWrite>> keptWriteOf(const nlohmann::json& request, const QString& uid);

} // namespace mk::server
