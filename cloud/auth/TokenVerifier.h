#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/auth/VerifiedToken.h"
#include "platform/Clock.h"
#include "platform/P256PublicKey.h"

#include <QStringView>

namespace mk::auth {

// Checks one kind of token (custom or ID token, told apart by the issuer):
// the signature and form (see Jwt), then the issuer, the audience, the
// subject, and the times against the clock.
class TokenVerifier {
public:
    // A token living longer than this is refused, whoever signed it.
    static constexpr qint64 maxLifetimeSeconds = 3600;
    // How far in the future "iat" and "nbf" may lie, for clocks that disagree
    // a little. Expiry gets no such grace.
    static constexpr qint64 allowedClockSkewSeconds = 60;
    // Firebase's limit on uids, kept so tokens stay portable.
    static constexpr qsizetype maxUidLength = 128;

    TokenVerifier(P256PublicKey key, QString issuer, QString audience, const Clock& clock);

    AuthResult<VerifiedToken> verify(QStringView token) const;

private:
    P256PublicKey m_key;
    QString m_issuer;
    QString m_audience;
    const Clock& m_clock;
};

} // namespace mk::auth
