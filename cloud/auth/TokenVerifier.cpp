/*
 * Decides whether a token is acceptable and turns its payload into a VerifiedToken. verify()
 * returns the first failure it meets: signature and form, audience, issuer, subject, the times
 * among themselves, the times against the clock, and last the conversion of the claims. No claim
 * is read before Jwt::verify() has succeeded. The clock is held by reference and must outlive the
 * verifier.
 */
#include "cloud/auth/TokenVerifier.h"

#include "cloud/auth/ClaimCodec.h"
#include "cloud/auth/Jwt.h"

#include <cmath>

namespace mk::auth {

namespace {

using json = nlohmann::json;

// Seconds since the epoch up to the year 5138: far past any real token, and
// small enough that microseconds never overflow.
constexpr double maxNumericDate = 1e11;

AuthError invalidClaims(const QString& why)
{
    return {AuthErrorCode::invalidClaims, QStringLiteral("The token's claims are invalid: %1.").arg(why)};
}

// A NumericDate (RFC 7519): whole or fractional seconds, truncated.
std::optional<qint64> numericDate(const json& payload, const char* name)
{
    const auto it = payload.find(name);
    if (it == payload.end() || !it->is_number())
        return std::nullopt;
    const double seconds = it->get<double>();
    // This must precede the cast, as converting a double outside qint64's range is undefined. At
    // the limit, 1e11 seconds make 1e17 microseconds, well below the maximum of about 9.2e18.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > maxNumericDate)
        return std::nullopt;
    return qint64(std::floor(seconds));
}

std::optional<QString> stringField(const json& payload, const char* name)
{
    const auto it = payload.find(name);
    if (it == payload.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

TokenVerifier::TokenVerifier(P256PublicKey key, QString issuer, QString audience, const Clock& clock)
    : m_key(std::move(key)), m_issuer(std::move(issuer)), m_audience(std::move(audience)), m_clock(clock)
{
}

AuthResult<VerifiedToken> TokenVerifier::verify(QStringView token) const
{
    auto verified = Jwt::verify(token, m_key);
    if (!verified.ok())
        return verified.error();
    const json& payload = *verified;

    // A missing or non-string claim is nullopt, which equals no string, so an audience given as an
    // array is refused too.
    if (stringField(payload, "aud") != m_audience)
        return AuthError{AuthErrorCode::audienceMismatch, QStringLiteral("The token was made for another project.")};
    if (stringField(payload, "iss") != m_issuer)
        return AuthError{AuthErrorCode::issuerMismatch,
                         QStringLiteral("The token comes from another issuer or is of another kind.")};

    const auto uid = stringField(payload, "sub");
    if (!uid || uid->isEmpty() || uid->size() > maxUidLength)
        return invalidClaims(QStringLiteral("the subject is missing or not a valid uid"));
    // The claim is optional, but once present it must be a string equal to the subject; a number
    // fails here.
    if (payload.contains("uid") && stringField(payload, "uid") != uid)
        return invalidClaims(QStringLiteral("the uid differs from the subject"));

    const auto issuedAt = numericDate(payload, "iat");
    const auto expiresAt = numericDate(payload, "exp");
    if (!issuedAt || !expiresAt)
        return invalidClaims(QStringLiteral("the issue or expiry time is missing or out of range"));
    // Issued at 1000, a token may expire from 1001 to 4600; 4601 is refused.
    if (*expiresAt <= *issuedAt || *expiresAt - *issuedAt > maxLifetimeSeconds)
        return invalidClaims(QStringLiteral("the lifetime is empty or longer than an hour"));
    std::optional<qint64> notBefore;
    // An absent "nbf" passes, while one that cannot be read refuses the token.
    if (payload.contains("nbf") && !(notBefore = numericDate(payload, "nbf")))
        return invalidClaims(QStringLiteral("the not-before time is out of range"));

    const Timestamp now = m_clock.now();
    // Expiry is exclusive: a token with "exp" 4600 is already refused at exactly 4600.
    if (now >= Timestamp::fromMicros(*expiresAt * 1'000'000))
        return AuthError{AuthErrorCode::tokenExpired, QStringLiteral("The token has expired.")};
    // At 1000 a start time up to and including 1060 is accepted.
    const Timestamp latestStart = now.addSeconds(allowedClockSkewSeconds);
    if (Timestamp::fromMicros(*issuedAt * 1'000'000) > latestStart ||
        (notBefore && Timestamp::fromMicros(*notBefore * 1'000'000) > latestStart))
        return AuthError{AuthErrorCode::tokenNotYetValid, QStringLiteral("The token is not valid yet.")};

    auto claims = claimsFromJson(payload);
    if (!claims)
        return invalidClaims(QStringLiteral("they nest too deeply"));
    return VerifiedToken{*uid, std::move(*claims), Timestamp::fromMicros(*issuedAt * 1'000'000),
                         Timestamp::fromMicros(*expiresAt * 1'000'000)};
}

} // namespace mk::auth
