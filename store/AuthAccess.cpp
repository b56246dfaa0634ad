/*
 * Passes both questions straight to the authentication client it was given, keeping no user or
 * token itself.
 */
#include "store/AuthAccess.h"

#include "cloud/auth/Auth.h"

namespace mk {

std::optional<auth::User> ClientAuthAccess::currentUser() const
{
    return m_auth.currentUser();
}

QCoro::Task<auth::AuthResult<auth::IDTokenResult>> ClientAuthAccess::idTokenResult(bool forcingRefresh)
{
    return m_auth.getIDTokenResult(forcingRefresh);
}

} // namespace mk
