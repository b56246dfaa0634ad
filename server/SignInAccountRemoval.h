#pragma once

#include "cloud/docdb/Error.h"

#include <QString>
#include <functional>

namespace mk::server {

struct ServerConfig;

// How a user's deletion of their account removes its sign-in on a server:
// through an account store of its own (a database connection, or the key
// folder's file), opened at the first deletion on the thread the functions
// run on, since the identity server's own store is busy on its thread.
std::function<docdb::Status(const QString& accountId)> signInAccountRemover(const ServerConfig& config);

} // namespace mk::server
