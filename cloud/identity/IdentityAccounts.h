#pragma once

#include "cloud/identity/AccountStore.h"
#include "cloud/identity/IdentityAccountRequest.h"
#include "cloud/identity/ScryptPassword.h"
#include "platform/Clock.h"
#include "platform/SecurityLog.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QHttpServerResponse;
class QThread;

namespace mk {

class SessionApi;
class SignInFlow;

struct IdentityAccountSettings {
    ScryptCost passwordCost = ScryptCost::production();
    qint64 sessionLifetimeSeconds = 30 * 86'400;
    qint64 refreshLifetimeSeconds = 90 * 86'400;
    qint64 codeLifetimeSeconds = 60;
    qint64 formLifetimeSeconds = 600;
    // Open sign-in pages in all (see AccountStore::addForm).
    int maxPendingForms = 50'000;
    qint64 appDataTokenLifetimeSeconds = 3600;
};

// Accounts, browser sign-in and app sessions of the identity stand-in
// (IdentityServer routes these paths here). One registered client:
// client id "marrowick", app slug "marrowick", redirect
// "marrowick://auth/callback" (exact). The issuer is the server's base URL,
// e.g. "http://127.0.0.1:41234" (no trailing slash).
//
// Browser sign-in (OAuth 2.0 authorization code with PKCE):
//   GET  /.well-known/openid-configuration   issuer, authorization_endpoint
//        (<issuer>/authorize), token_endpoint (the exchange below), S256 only.
//   GET  /authorize?response_type=code&client_id=marrowick
//        &redirect_uri=marrowick://auth/callback&state=..&code_challenge=..
//        &code_challenge_method=S256[&scope=corvane.account][&provider=google|apple|email]...
//        A bad client or redirect: 400 error page, never a redirect. Other
//        faults: 302 to the redirect with error=... and the state. Otherwise
//        the HTML page; its form posts to /authorize with "form_id",
//        "email", "password" and "action" = sign_in | create_account | cancel.
//   POST /authorize  success: 302 Location marrowick://auth/callback?code=..&state=..
//        (code: single use, 60 s, bound to client, redirect and challenge);
//        cancel: 302 ...?error=access_denied&state=..; a failed attempt: the
//        page again (200) with a message and a fresh form id.
//
// JSON API (POST, application/json; errors are {"error": "<code>"}):
//   /api/app-sessions/exchange   {app_slug, code, code_verifier, redirect_uri, client_version[, install_id]}
//        -> 200 CasResponse {ok, cas, refresh_token, expires_in, expires_at,
//           corvane_account_id, email, app_slug}; bad/spent/expired code,
//           PKCE or redirect mismatch: 400 invalid_grant (a replayed code
//           also ends the session it gave).
//   /api/app-sessions/refresh    {app_slug, refresh_token, client_version} -> 200 CasResponse with a
//        new cas and a new refresh token; the old ones stop working. Spent,
//        expired or revoked: 400 invalid_grant (a spent one also ends the session).
//        Either, while the store cannot tell: 503 temporarily_unavailable.
//   /api/sessions/revoke         no body; Bearer + DPoP -> {"ok": true}
//   /api/app-data-token          {app_slug}; Bearer + DPoP -> {ok, app_data_token, expires_at}
//   /api/integrations/apple/authcode {app_slug, authorization_code[, identity_token][, install_id]}
//        -> {ok, corvane_account_id, email, cas, refresh_token, expires_at, is_new_user};
//        only codes from issueAppleAuthCode() are accepted (else 400 invalid_grant).
//   Bearer requests need "Authorization: Bearer cas_..." and a valid "DPoP"
//   proof (RFC 9449, ES256); the first valid proof binds the session to its
//   key. A bad proof, a replayed jti or another key: 401 invalid_dpop_proof;
//   an unknown, expired or revoked token: 401 invalid_token.
//   Dates are RFC 3339 UTC with milliseconds; account ids "ca_" + lower-case UUIDv7.
//
// Test hooks: setDeprecationHeader() adds "Corvane-Deprecation" to every
// JSON API answer; setMinimumClientVersion() answers 426 {"error":"client_killed"}
// to a "Corvane-Client-Version" below it; createAccount() and
// issueAppleAuthCode() are fixtures; isLiveSessionToken() tells whether a
// session was revoked; setClock() pins time; setSettings() with
// ScryptCost::minimal() makes sign-ins cheap in tests. The test kit's
// BrowserStandIn (tests/support) plays the browser on the page and
// DPoPProofMaker builds proofs. Nothing here logs a secret.
class IdentityAccounts {
public:
    explicit IdentityAccounts(const Clock& clock = Clock::system());
    ~IdentityAccounts();
    IdentityAccounts(const IdentityAccounts&) = delete;
    IdentityAccounts& operator=(const IdentityAccounts&) = delete;

    static inline const QString discoveryPath = QStringLiteral("/.well-known/openid-configuration");
    static inline const QString authorizePath = QStringLiteral("/authorize");
    static inline const QString exchangePath = QStringLiteral("/api/app-sessions/exchange");
    static inline const QString refreshPath = QStringLiteral("/api/app-sessions/refresh");
    static inline const QString revokePath = QStringLiteral("/api/sessions/revoke");
    static inline const QString appDataTokenPath = QStringLiteral("/api/app-data-token");
    static inline const QString appleAuthcodePath = QStringLiteral("/api/integrations/apple/authcode");
    static QStringList paths();
    static bool handles(const QString& path);

    // Keeps accounts and sessions in `folder`/identity.sqlite (0600) instead
    // of memory, so they survive a restart. Put it beside the signing key.
    // *damaged (when given) tells a store file found damaged, or something
    // else in its place, from a folder that takes no writes.
    bool openStore(const QString& folder, QString* why = nullptr, bool* damaged = nullptr);
    // Keeps them in `store` instead (a server's database).
    void useStore(std::unique_ptr<AccountStore> store);
    // Where an account made for an address finds the id that address had
    // before: on one machine, whose accounts live in a file that can be lost
    // or set aside apart from the tasks, the tasks stay under the id the
    // address had. Invariant: a new account takes an earlier id only when
    // no account holds it now, so an account never reaches another's data;
    // with no finder (a server, where anyone may sign up) every account is
    // new.
    using EarlierAccountFinder = std::function<std::optional<QString>(const QString& normalisedEmail)>;
    void setEarlierAccountFinder(EarlierAccountFinder finder) { m_earlierAccount = std::move(finder); }
    // The clock must outlive this object.
    void setClock(const Clock& clock) { m_clock = &clock; }
    const Clock& clock() const { return *m_clock; }
    void setSettings(const IdentityAccountSettings& settings) { m_settings = settings; }
    const IdentityAccountSettings& settings() const { return m_settings; }
    // What the sign-in page says when the accounts cannot be read or
    // written. A service of its own says "Sign-in is unavailable right
    // now."; local mode, whose accounts live in this machine's data folder,
    // says what is wrong with that folder and what to do. Set before
    // serving; called on the serving thread.
    void setUnavailableText(std::function<QString()> text) { m_unavailableText = std::move(text); }
    QString unavailableText() const;

    // Largest body an account route reads.
    static constexpr qsizetype maxBodyBytes = 16 * 1024;

    // `reply` runs once: at once, or for a submitted sign-in form once its
    // password work is done (never after this object is gone).
    using Reply = std::function<void(QHttpServerResponse&&)>;
    void answer(const IdentityAccountRequest& request, const QString& path, const QUrl& baseUrl, const Reply& reply);

    // A live session token (for the diagnostics and app-event routes, which
    // take the session without a proof), or why the store could not tell.
    AccountStoreResult<bool> liveSessionToken(const QString& cas) const;
    bool isLiveSessionToken(const QString& cas) const;

    // Test hooks and fixtures.
    void setDeprecationHeader(QByteArray value) { m_deprecationHeader = std::move(value); }
    void setMinimumClientVersion(QString version) { m_minimumClientVersion = std::move(version); }
    // The new account's id; nullopt for a taken or invalid e-mail.
    std::optional<QString> createAccount(const QString& email, const QString& password);
    // The same with the password hashed already (a ScryptPassword record).
    std::optional<QString> addAccount(const QString& email, const QByteArray& passwordRecord);
    // A Sign in with Apple code for `email`, good once for five minutes.
    QString issueAppleAuthCode(const QString& email);

    // What finishes a submitted sign-in after its password work runs on
    // `thread` from now on (see IdentityServer::serveOn).
    void finishWorkOn(QThread* thread);

    // For the parts of this service.
    AccountStore& store() { return *m_store; }
    const AccountStore& store() const { return *m_store; }
    qint64 nowMs() const { return m_clock->now().toMillis(); }
    // Where the parts of this service tell an operator of an attack.
    SecurityLog& securityLog() { return m_securityLog; }
    std::optional<QString> takeAppleCode(const QString& code);
    static QString normaliseEmail(const QString& email);
    static bool isPlausibleEmail(const QString& email);

private:
    // No account has the e-mail, and the store could say so.
    bool isFree(const QString& email) const;
    std::optional<QHttpServerResponse> versionRefusal(const IdentityAccountRequest& request) const;

    const Clock* m_clock;
    IdentityAccountSettings m_settings;
    SecurityLog m_securityLog;
    std::unique_ptr<AccountStore> m_store;
    EarlierAccountFinder m_earlierAccount;
    std::unique_ptr<SignInFlow> m_signIn;
    std::function<QString()> m_unavailableText;
    std::unique_ptr<SessionApi> m_sessions;
    QByteArray m_deprecationHeader;
    QString m_minimumClientVersion;
    // Apple fixture codes by digest: e-mail and expiry.
    QHash<QByteArray, std::pair<QString, qint64>> m_appleCodes;
};

} // namespace mk
