/*
 * Makes a PKCE pair from a random or given verifier.
 */
#include "account/PKCE.h"

#include "account/Base64URL.h"
#include "account/SecureRandom.h"
#include "platform/Crypto.h"

namespace mk {

PKCE PKCE::generate()
{
    return fromVerifier(SecureRandom::urlSafeString(32));
}

PKCE PKCE::fromVerifier(const QString& codeVerifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, as S256 requires.
    const QByteArray digest = Crypto::sha256(codeVerifier.toUtf8());
    return PKCE{codeVerifier, QString::fromLatin1(Base64URL::encodedString(digest)), QStringLiteral("S256")};
}

} // namespace mk
