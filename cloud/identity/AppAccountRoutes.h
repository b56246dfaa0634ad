#pragma once

#include "cloud/identity/AccountStore.h"
#include "cloud/identity/IdentityAccountRequest.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QHttpServerResponse;

namespace mk {

class IdentityAccounts;
namespace auth {
class AuthServer;
}

// The app-facing extras of the identity stand-in:
//   POST /api/account/firebase-mirror/{app slug}  Bearer only (no proof):
//        a live session of that app gets a hosted-database custom token for
//        its account (uid = the "ca_" id; claims "email" and, when the account
//        has one, "legacy_uid"):
//        {ok, custom_token, expires_at, project_id, ca_id[, legacy_uid]};
//        otherwise 401 {"error":"invalid_session"}; no auth server: 503.
//   POST /api/account/consents  Bearer + DPoP; {kind: terms|privacy, version,
//        surface, verbatim_text} -> 200 {ok}; bad body 400 invalid_request.
//   POST /api/v1/contacts/capture  no credentials; the marketing opt-in
//        {email, list_slug, app_slug, source_type, consent_method:
//        default_checked|explicit_checkbox, consent_text, consent_version,
//        corvane_account_id} -> 200 {ok}; bad body 400 invalid_request.
//   GET  /privacy, /privacy/marrowick, /terms  short HTML pages.
// What was accepted goes to the account store (a server's database keeps
// it) and is kept here for tests, the newest kMaxKeptRecords of each kind,
// so posting records cannot fill the memory; nothing is logged.
class AppAccountRoutes {
public:
    static constexpr qsizetype kMaxKeptRecords = 1000;
    static inline const QString mirrorPathPrefix = QStringLiteral("/api/account/firebase-mirror/");
    static inline const QString consentsPath = QStringLiteral("/api/account/consents");
    static inline const QString capturePath = QStringLiteral("/api/v1/contacts/capture");
    static QStringList pagePaths();
    static QStringList fixedPaths();
    static bool handles(const QString& path);

    explicit AppAccountRoutes(IdentityAccounts& accounts);
    ~AppAccountRoutes();

    // The server that signs custom tokens; without one the mirror answers 503.
    void setAuthServer(std::shared_ptr<auth::AuthServer> server) { m_authServer = std::move(server); }
    // An account whose data lives under an older user id.
    void setLegacyUid(const QString& accountId, const QString& legacyUid) { m_legacyUids.insert(accountId, legacyUid); }

    QHttpServerResponse answer(const IdentityAccountRequest& request, const QString& path, const QUrl& baseUrl);

    const QList<ConsentRecord>& consents() const { return m_consents; }
    const QList<nlohmann::json>& marketingCaptures() const { return m_captures; }

private:
    QHttpServerResponse mirror(const IdentityAccountRequest& request, const QString& slug, const QUrl& ownUrl);
    QHttpServerResponse consent(const IdentityAccountRequest& request, const QUrl& ownUrl);
    QHttpServerResponse capture(const IdentityAccountRequest& request);
    QHttpServerResponse page(const QString& path) const;

    IdentityAccounts& m_accounts;
    std::shared_ptr<auth::AuthServer> m_authServer;
    QHash<QString, QString> m_legacyUids;
    QList<ConsentRecord> m_consents;
    QList<nlohmann::json> m_captures;
};

} // namespace mk
