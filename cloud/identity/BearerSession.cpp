/*
 * Turns a bearer token, and a DPoP proof where one is required, into a live session or a finished
 * refusal. The proof is checked and its id spent before the session is looked up, and only then is
 * its key compared with the session's. The store holds the state used here: seen proof ids,
 * sessions by token digest, and the key bound to each. Failed reads of it become 503 through
 * unavailable(), so that apps keep their session.
 */
#include "cloud/identity/BearerSession.h"

#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/DPoPProofCheck.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityHttp.h"

#include <QHttpServerResponse>
#include <QLoggingCategory>

namespace mk {

Q_LOGGING_CATEGORY(lcBearer, "mk.identity.bearer")

namespace {

// Names the scheme the route expects, for example: Bearer error="invalid_session".
QHttpServerResponse unauthorized(const char* code, bool proof)
{
    QHttpServerResponse answer = IdentityHttp::error(401, code);
    answer.setHeader("WWW-Authenticate",
                     (proof ? QByteArray("DPoP algs=\"ES256\", error=\"") : QByteArray("Bearer error=\"")) + code +
                         '"');
    return answer;
}

} // namespace

QHttpServerResponse BearerSession::unavailable(const char* what, const AccountStoreError& error)
{
    // Not a 401: an app told its session is not good signs its user out,
    // and the session is good once the store answers again.
    qCWarning(lcBearer).noquote() << what << "of a request:" << error.message;
    return IdentityHttp::error(503, "temporarily_unavailable");
}

std::variant<SessionRecord, QHttpServerResponse> BearerSession::authenticate(IdentityAccounts& accounts,
                                                                             const IdentityAccountRequest& request,
                                                                             const QUrl& ownUrl, bool requireProof,
                                                                             const char* invalidTokenCode)
{
    // "Bearer " has 7 characters, so a header of that size has no token behind it.
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") || authorization.size() <= 7)
        return unauthorized(invalidTokenCode, requireProof);
    const QString token = QString::fromUtf8(authorization.mid(7));

    std::optional<DPoPProof> proof;
    if (requireProof) {
        // With several proofs it would be unclear which one counts, so exactly one is accepted.
        if (request.headerCount("dpop") != 1)
            return unauthorized("invalid_dpop_proof", true);
        const qint64 nowSeconds = accounts.clock().now().micros / 1'000'000;
        // The method is fixed, so a route that requires a proof has to be a POST route.
        const auto checked = DPoPProofCheck::check(request.header("dpop"),
                                                   DPoPRequest{QByteArrayLiteral("POST"), ownUrl, token, nowSeconds});
        const auto* passed = std::get_if<DPoPProof>(&checked);
        if (!passed)
            return unauthorized("invalid_dpop_proof", true);
        // The id is remembered until the proof is too old for check() to accept, after which a
        // replay fails on age alone.
        const auto admitted = accounts.store().admitProofId(
            passed->jti, passed->issuedAt + DPoPProofCheck::maxAgeSeconds, nowSeconds);
        if (!admitted.ok())
            return unavailable("cannot check a proof", admitted.error());
        if (!*admitted)
            return unauthorized("invalid_dpop_proof", true);
        proof = *passed;
    }

    // Tokens of another kind are turned away without a session lookup.
    if (!token.startsWith(AccountTokens::sessionPrefix))
        return unauthorized(invalidTokenCode, requireProof);
    const auto found = accounts.store().sessionByToken(AccountTokens::digest(token));
    if (!found.ok())
        return unavailable("cannot read a session", found.error());
    const std::optional<SessionRecord>& session = *found;
    // A session that expires at this very millisecond already counts as expired.
    if (!session || session->revoked || session->casExpiresAtMs <= accounts.nowMs())
        return unauthorized(invalidTokenCode, requireProof);
    if (!proof)
        return *session;
    // The first proof decides the session's key. The stored record was read before the binding, so
    // the caller gets a copy with the thumbprint filled in.
    if (session->keyThumbprint.isEmpty()) {
        if (!accounts.store().bindKey(session->id, proof->thumbprint))
            return unauthorized("invalid_dpop_proof", true);
        SessionRecord bound = *session;
        bound.keyThumbprint = proof->thumbprint;
        return bound;
    }
    // A valid proof made with another key does not help: the token works only with the key it was
    // bound to.
    if (session->keyThumbprint != proof->thumbprint)
        return unauthorized("invalid_dpop_proof", true);
    return *session;
}

} // namespace mk
