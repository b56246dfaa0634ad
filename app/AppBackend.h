#pragma once

namespace mk {

class AuthAccess;
namespace auth {
class Auth;
}
namespace functions {
class Functions;
}
namespace docdb {
class Database;
}

// The hosted services the app's services talk to, for the one user of this
// machine: in this process (LocalBackend) or on a marrowick-server
// (ServerBackend).
class AppBackend {
public:
    virtual ~AppBackend() = default;

    virtual auth::Auth& auth() = 0;
    virtual functions::Functions& functions() = 0;
    virtual docdb::Database& database() = 0;
    virtual AuthAccess& authAccess() = 0;
};

} // namespace mk
