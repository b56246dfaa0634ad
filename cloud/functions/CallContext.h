#pragma once

#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace mk::functions {

// What a callable function answers: a map, or an error whose code the caller
// sees (notFound, permissionDenied, unauthenticated, invalidArgument,
// internal, …).
using CallResult = docdb::Result<docdb::Map>;

// One call as its handler sees it. The caller comes from an ID token the
// server has just verified, never from the data.
struct CallContext {
    QString functionName;
    docdb::CallerIdentity caller;
    // Every claim of the caller's verified ID token.
    docdb::Map claims;
    docdb::Map data;
    // An administrator client (it bypasses the access rules, so the handler
    // must check the caller itself); valid until the handler finishes.
    docdb::Database* admin = nullptr;
    // Removes the sign-in account with that id (its e-mail, password,
    // sessions), where the identity server runs beside the functions; empty
    // where it does not.
    std::function<docdb::Status(const QString& accountId)> removeSignInAccount = {};
};

// A server-side function. It runs on the server's thread and may suspend on
// database operations.
using CallableHandler = std::function<QCoro::Task<CallResult>(CallContext)>;

} // namespace mk::functions
