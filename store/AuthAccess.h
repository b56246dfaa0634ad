#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/auth/IDTokenResult.h"
#include "cloud/auth/User.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace mk {

namespace auth {
class Auth;
}

// What the store and the data identity use of the authentication client: the
// current user and its ID token with claims.
class AuthAccess {
public:
    virtual ~AuthAccess() = default;
    virtual std::optional<auth::User> currentUser() const = 0;
    virtual QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool forcingRefresh) = 0;
};

// The authentication client itself, which must outlive this object.
class ClientAuthAccess final : public AuthAccess {
public:
    explicit ClientAuthAccess(auth::Auth& auth) : m_auth(auth) {}
    std::optional<auth::User> currentUser() const override;
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool forcingRefresh) override;

private:
    auth::Auth& m_auth;
};

} // namespace mk
