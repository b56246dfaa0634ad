/*
 * Turns one-time codes into app sessions, renews them, and checks the tokens they present.
 * exchange and appleAuthcode both end in issue, which files a new session, while refresh ends in
 * rotate, which puts new tokens on an existing one. revoke and appDataToken go through
 * authenticate first and act only on the session it returns. The session, refresh and app-data
 * tokens made here reach the store as digests, so a presented token is digested before it is
 * looked up. Lookups of codes, sessions and accounts keep a failed read apart from one that found
 * nothing: only the second counts against the grant or token.
 */
#include "cloud/identity/SessionApi.h"

#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/BearerSession.h"
#include "cloud/identity/DPoPProofCheck.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityClient.h"
#include "cloud/identity/IdentityHttp.h"
#include "platform/Crypto.h"

#include <QDateTime>
#include <QHttpServerResponse>
#include <QLoggingCategory>
#include <openssl/crypto.h>

namespace mk {

Q_LOGGING_CATEGORY(lcSessionApi, "mk.identity.session")

namespace {

using nlohmann::json;

// A missing field and one of another type both give nullopt, so callers refuse them alike. An
// empty string counts as present: {"code": 5} gives nullopt, {"code": ""} gives an empty QString.
std::optional<QString> stringField(const json& body, const char* name)
{
    const auto it = body.find(name);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Needs milliseconds since the epoch, not seconds. UTC makes the text end in Z: 0 becomes
// 1970-01-01T00:00:00.000Z.
std::string rfc3339(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// RFC 7636: 43 to 128 unreserved characters, and its S256 challenge.
bool verifierMatches(const QString& verifier, const QString& challenge)
{
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    // Letting through ASCII only also keeps toLatin1 below lossless; a character outside Latin-1
    // would otherwise be replaced before hashing.
    for (const QChar c : verifier) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
              u == '_' || u == '~'))
            return false;
    }
    const QByteArray computed = Crypto::base64UrlEncode(Crypto::sha256(verifier.toLatin1()));
    const QByteArray expected = challenge.toLatin1();
    // The sizes must be compared first, because CRYPTO_memcmp reads the same number of bytes from
    // both buffers. Its running time does not depend on where they differ.
    return computed.size() == expected.size() &&
           CRYPTO_memcmp(computed.constData(), expected.constData(), size_t(computed.size())) == 0;
}

// The code is put between quotes in the header unescaped, so pass only plain literals without a
// quote mark. For invalid_token the header reads: DPoP algs="ES256", error="invalid_token".
QHttpServerResponse unauthorized(const char* code)
{
    QHttpServerResponse answer = IdentityHttp::error(401, code);
    answer.setHeader("WWW-Authenticate", QByteArray("DPoP algs=\"ES256\", error=\"") + code + '"');
    return answer;
}

} // namespace

// Gives nullopt when a secret cannot be made or the store does not file the session; callers
// answer that with 500. No key thumbprint is set here: authenticate binds one at the session's
// first proven request.
std::optional<SessionApi::Issued> SessionApi::issue(const QString& accountId, const QString& appSlug)
{
    const auto cas = AccountTokens::newSecret(AccountTokens::sessionPrefix);
    const auto refresh = AccountTokens::newSecret(AccountTokens::refreshPrefix);
    if (!cas || !refresh)
        return std::nullopt;
    // Read once, so that both lifetimes count from the same instant.
    const qint64 now = m_accounts.nowMs();
    SessionRecord record;
    record.accountId = accountId;
    record.appSlug = appSlug;
    // Settings are in seconds, records in milliseconds: a lifetime of 3600 adds 3,600,000.
    record.casExpiresAtMs = now + m_accounts.settings().sessionLifetimeSeconds * 1000;
    record.refreshExpiresAtMs = now + m_accounts.settings().refreshLifetimeSeconds * 1000;
    const auto id = m_accounts.store().addSession(record, AccountTokens::digest(*cas), AccountTokens::digest(*refresh));
    if (!id)
        return std::nullopt;
    // The only place the plain secrets go on to; the store was given their digests, so a lost
    // answer cannot be rebuilt from it.
    return Issued{*cas, *refresh, record.casExpiresAtMs, *id};
}

// Replaces both tokens but keeps the session's id, so whatever refers to the session by id still
// holds. spentDigest is the digest of the refresh token the app has just presented.
std::optional<SessionApi::Issued> SessionApi::rotate(const SessionRecord& session, const QByteArray& spentDigest)
{
    const auto cas = AccountTokens::newSecret(AccountTokens::sessionPrefix);
    const auto refresh = AccountTokens::newSecret(AccountTokens::refreshPrefix);
    if (!cas || !refresh)
        return std::nullopt;
    const qint64 now = m_accounts.nowMs();
    const qint64 casExpires = now + m_accounts.settings().sessionLifetimeSeconds * 1000;
    // Counted from now, not from the first sign-in, so each refresh extends the session: with a
    // 30-day lifetime, refreshing on day 20 makes it last to day 50.
    const qint64 refreshExpires = now + m_accounts.settings().refreshLifetimeSeconds * 1000;
    // When the store refuses the change, the new secrets are dropped here, so the app is not given
    // tokens that were not filed.
    if (!m_accounts.store().rotate(session.id, spentDigest, AccountTokens::digest(*cas), casExpires,
                                   AccountTokens::digest(*refresh), refreshExpires))
        return std::nullopt;
    return Issued{*cas, *refresh, casExpires, session.id};
}

// expires_in is worked out from a fresh clock reading, in whole seconds rounded down and not below
// 0: a 3600 s token answered 5 ms after its issue has 3,599,995 ms left and reports 3599.
json SessionApi::casResponse(const Issued& issued, const AccountRecord& account, const QString& appSlug) const
{
    return json{{"ok", true},
                {"cas", issued.cas.toStdString()},
                {"refresh_token", issued.refreshToken.toStdString()},
                {"expires_in", std::max<qint64>(0, (issued.casExpiresAtMs - m_accounts.nowMs()) / 1000)},
                {"expires_at", rfc3339(issued.casExpiresAtMs)},
                {"corvane_account_id", account.id.toStdString()},
                {"email", account.email.toStdString()},
                {"app_slug", appSlug.toStdString()}};
}

QHttpServerResponse SessionApi::exchange(const QByteArray& body)
{
    const auto request = IdentityHttp::jsonObject(body);
    // A body that is not a JSON object leaves both fields empty, so it gets the same 400 as a
    // missing field.
    const auto appSlug = request ? stringField(*request, "app_slug") : std::nullopt;
    const auto code = request ? stringField(*request, "code") : std::nullopt;
    if (!appSlug || !code)
        return IdentityHttp::error(400, "invalid_request");
    // Refused before the code is looked up or claimed, so a wrong slug does not cost the app its
    // code.
    if (!IdentityClient::byAppSlug(*appSlug))
        return IdentityHttp::error(400, "invalid_client");

    AccountStore& store = m_accounts.store();
    const QByteArray digest = AccountTokens::digest(*code);
    const auto found = store.code(digest);
    // A code that cannot be read now is not called invalid: the app tries
    // it again, and it is still good then.
    if (!found.ok()) {
        qCWarning(lcSessionApi).noquote() << "cannot read a code to exchange:" << found.error().message;
        return IdentityHttp::error(503, "temporarily_unavailable");
    }
    const std::optional<CodeRecord>& record = *found;
    if (!record)
        return IdentityHttp::error(400, "invalid_grant");
    if (record->used) {
        // A code comes back only when someone else has it too: what it gave is void.
        if (record->sessionId)
            store.revoke(*record->sessionId);
        return IdentityHttp::error(400, "invalid_grant");
    }
    // Spent by this attempt whatever its outcome: a code is never tried
    // twice. Of two attempts at once, wherever they run, one spends it.
    const auto claimed = store.claimCode(digest);
    if (!claimed.ok()) {
        qCWarning(lcSessionApi).noquote() << "cannot spend a code:" << claimed.error().message;
        return IdentityHttp::error(503, "temporarily_unavailable");
    }
    // The record read above may be out of date by now: two attempts can both have seen the code
    // unused. The claim's own answer decides which of them goes on.
    if (!*claimed)
        return IdentityHttp::error(400, "invalid_grant");
    const auto redirect = stringField(*request, "redirect_uri");
    const auto verifier = stringField(*request, "code_verifier");
    // The empty checks on redirect and verifier must stand before their dereferences. All
    // mismatches share one answer, so the caller does not learn which check failed. A code whose
    // expiry equals the present millisecond still passes.
    if (record->expiresAtMs < m_accounts.nowMs() || record->appSlug != *appSlug || !redirect ||
        *redirect != record->redirectUri || !verifier || !verifierMatches(*verifier, record->challenge))
        return IdentityHttp::error(400, "invalid_grant");
    const auto owner = store.account(record->accountId);
    // The code is spent by now, so trying it again is refused; still, the
    // user hears of an outage, not of a bad code.
    if (!owner.ok()) {
        qCWarning(lcSessionApi).noquote() << "cannot read the account of a code:" << owner.error().message;
        return IdentityHttp::error(503, "temporarily_unavailable");
    }
    const std::optional<AccountRecord>& account = *owner;
    if (!account)
        return IdentityHttp::error(400, "invalid_grant");
    const auto issued = issue(account->id, *appSlug);
    if (!issued)
        return IdentityHttp::error(500, "server_error");
    // Links the code to its session, which is what lets the used branch above find and revoke that
    // session if the code comes back.
    store.setCodeSession(digest, issued->sessionId);
    return IdentityHttp::json(200, casResponse(*issued, *account, *appSlug));
}

QHttpServerResponse SessionApi::refresh(const QByteArray& body)
{
    const auto request = IdentityHttp::jsonObject(body);
    const auto appSlug = request ? stringField(*request, "app_slug") : std::nullopt;
    const auto token = request ? stringField(*request, "refresh_token") : std::nullopt;
    if (!appSlug || !token)
        return IdentityHttp::error(400, "invalid_request");

    AccountStore& store = m_accounts.store();
    const QByteArray digest = AccountTokens::digest(*token);
    const auto current = store.sessionByRefreshToken(digest);
    // A session that cannot be read now is not ended: the app keeps its
    // tokens and tries again.
    if (!current.ok()) {
        qCWarning(lcSessionApi).noquote() << "cannot read a session to refresh:" << current.error().message;
        return IdentityHttp::error(503, "temporarily_unavailable");
    }
    const std::optional<SessionRecord>& session = *current;
    if (!session) {
        // A spent refresh token in use means it leaked: end its session.
        if (const auto spentFrom = store.sessionOfSpentRefreshToken(digest)) {
            store.revoke(*spentFrom);
            m_accounts.securityLog().note(
                QStringLiteral("refresh token used twice"), m_accounts.nowMs(),
                QStringLiteral("a spent refresh token of app session %1 was used again; the session is ended as "
                               "stolen")
                    .arg(*spentFrom));
        }
        return IdentityHttp::error(400, "invalid_grant");
    }
    // Unlike a code, a refresh token is already expired in the very millisecond of its expiry.
    if (session->revoked || session->refreshExpiresAtMs <= m_accounts.nowMs() || session->appSlug != *appSlug)
        return IdentityHttp::error(400, "invalid_grant");
    // Read before rotate, so an outage here leaves the presented refresh token unspent and the app
    // can send it again.
    const auto found = store.account(session->accountId);
    if (!found.ok()) {
        qCWarning(lcSessionApi).noquote() << "cannot read the account of a session:" << found.error().message;
        return IdentityHttp::error(503, "temporarily_unavailable");
    }
    const std::optional<AccountRecord>& account = *found;
    if (!account)
        return IdentityHttp::error(400, "invalid_grant");
    const auto issued = rotate(*session, digest);
    if (!issued)
        return IdentityHttp::error(500, "server_error");
    return IdentityHttp::json(200, casResponse(*issued, *account, *appSlug));
}

QHttpServerResponse SessionApi::appleAuthcode(const QByteArray& body)
{
    const auto request = IdentityHttp::jsonObject(body);
    const auto appSlug = request ? stringField(*request, "app_slug") : std::nullopt;
    const auto code = request ? stringField(*request, "authorization_code") : std::nullopt;
    if (!appSlug || !code)
        return IdentityHttp::error(400, "invalid_request");
    // Comes before takeAppleCode, so a request for an unknown app does not get to use the code.
    if (!IdentityClient::byAppSlug(*appSlug))
        return IdentityHttp::error(400, "invalid_client");
    const auto email = m_accounts.takeAppleCode(*code);
    if (!email)
        return IdentityHttp::error(400, "invalid_grant");

    AccountStore& store = m_accounts.store();
    const auto found = store.accountByEmail(*email);
    // An account that cannot be looked up is not made anew (the store has
    // logged why).
    if (!found.ok())
        return IdentityHttp::error(503, "temporarily_unavailable");
    std::optional<AccountRecord> account = *found;
    // Fixed before account is filled in below; taken later it would be false for new users too.
    const bool isNewUser = !account;
    if (isNewUser) {
        const auto id = AccountTokens::newAccountId(m_accounts.clock().now());
        // No password: this account signs in through Apple only.
        AccountRecord created{id.value_or(QString()), *email, QByteArrayLiteral("!")};
        // The id is tested first, so the empty placeholder from value_or does not reach the store.
        if (!id || !store.addAccount(created))
            return IdentityHttp::error(500, "server_error");
        account = created;
    }
    const auto issued = issue(account->id, *appSlug);
    if (!issued)
        return IdentityHttp::error(500, "server_error");
    return IdentityHttp::json(200, json{{"ok", true},
                                        {"corvane_account_id", account->id.toStdString()},
                                        {"email", account->email.toStdString()},
                                        {"cas", issued->cas.toStdString()},
                                        {"refresh_token", issued->refreshToken.toStdString()},
                                        {"expires_at", rfc3339(issued->casExpiresAtMs)},
                                        {"is_new_user", isNewUser}});
}

// Checks run from cheap to costly: header form, then the proof's signature and claims, then its
// id, then the session. Callers get either the session record or an answer to send as it is.
std::variant<SessionRecord, QHttpServerResponse> SessionApi::authenticate(const IdentityAccountRequest& request,
                                                                          const QUrl& ownUrl)
{
    // The scheme's name is case-insensitive.
    const QByteArray authorization = request.header("authorization").trimmed();
    const qsizetype space = authorization.indexOf(' ');
    if (space < 0 || authorization.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return unauthorized("invalid_token");
    // Trimmed again, so extra spaces after the scheme do no harm: "bearer  abc" gives "abc".
    const QString token = QString::fromUtf8(authorization.mid(space + 1).trimmed());
    if (token.isEmpty())
        return unauthorized("invalid_token");
    // Exactly one proof: with two it would be unclear which of them the check covers.
    if (request.headerCount("dpop") != 1)
        return unauthorized("invalid_dpop_proof");

    const qint64 nowSeconds = m_accounts.clock().now().micros / 1'000'000;
    // The method is fixed to POST, so an endpoint that uses authenticate has to be called with
    // POST. The token goes in too, so the proof is checked against the token it came with.
    const auto checked = DPoPProofCheck::check(request.header("dpop"),
                                               DPoPRequest{QByteArrayLiteral("POST"), ownUrl, token, nowSeconds});
    const auto* proof = std::get_if<DPoPProof>(&checked);
    if (!proof)
        return unauthorized("invalid_dpop_proof");
    // Stops a proof from being used twice. It runs after the check, so invalid proofs file no ids.
    // The id's expiry is the issue time plus the maximum age: issued at 1000 with an age of 60, it
    // is 1060.
    const auto admitted = m_accounts.store().admitProofId(proof->jti, proof->issuedAt + DPoPProofCheck::maxAgeSeconds,
                                                          nowSeconds);
    if (!admitted.ok())
        return BearerSession::unavailable("cannot check a proof", admitted.error());
    if (!*admitted)
        return unauthorized("invalid_dpop_proof");

    const auto found = m_accounts.store().sessionByToken(AccountTokens::digest(token));
    if (!found.ok())
        return BearerSession::unavailable("cannot read a session", found.error());
    const std::optional<SessionRecord>& session = *found;
    if (!session || session->revoked || session->casExpiresAtMs <= m_accounts.nowMs())
        return unauthorized("invalid_token");
    // First use of the session: the key that signed this proof becomes its key, and later requests
    // must prove the same one.
    if (session->keyThumbprint.isEmpty()) {
        if (!m_accounts.store().bindKey(session->id, proof->thumbprint))
            return unauthorized("invalid_dpop_proof");
        // The record was read before the binding, so a copy carries the new thumbprint to the
        // caller.
        SessionRecord bound = *session;
        bound.keyThumbprint = proof->thumbprint;
        return bound;
    }
    if (session->keyThumbprint != proof->thumbprint)
        return unauthorized("invalid_dpop_proof");
    return *session;
}

QHttpServerResponse SessionApi::revoke(const IdentityAccountRequest& request, const QUrl& ownUrl)
{
    auto session = authenticate(request, ownUrl);
    // The refusal is moved out because QHttpServerResponse cannot be copied; session is therefore
    // not const.
    if (auto* refusal = std::get_if<QHttpServerResponse>(&session))
        return std::move(*refusal);
    if (!m_accounts.store().revoke(std::get<SessionRecord>(session).id))
        return IdentityHttp::error(500, "server_error");
    return IdentityHttp::json(200, json{{"ok", true}});
}

QHttpServerResponse SessionApi::appDataToken(const IdentityAccountRequest& request, const QUrl& ownUrl)
{
    auto authenticated = authenticate(request, ownUrl);
    if (auto* refusal = std::get_if<QHttpServerResponse>(&authenticated))
        return std::move(*refusal);
    const SessionRecord& session = std::get<SessionRecord>(authenticated);
    const auto body = IdentityHttp::jsonObject(request.body);
    const auto appSlug = body ? stringField(*body, "app_slug") : std::nullopt;
    // The slug must be the session's own, so a session of one app cannot obtain a data token for
    // another.
    if (!appSlug || *appSlug != session.appSlug)
        return IdentityHttp::error(400, "invalid_request");
    const auto token = AccountTokens::newSecret(AccountTokens::appDataPrefix);
    const qint64 expires = m_accounts.nowMs() + m_accounts.settings().appDataTokenLifetimeSeconds * 1000;
    // A missing token is caught before it is dereferenced. The token is filed under the session's
    // id, with an expiry of its own that does not depend on the session token's.
    if (!token || !m_accounts.store().addAppDataToken(AccountTokens::digest(*token), session.id, expires))
        return IdentityHttp::error(500, "server_error");
    return IdentityHttp::json(
        200, json{{"ok", true}, {"app_data_token", token->toStdString()}, {"expires_at", rfc3339(expires)}});
}

} // namespace mk
