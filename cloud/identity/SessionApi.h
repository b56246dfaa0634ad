#pragma once

#include "cloud/identity/AccountStore.h"
#include "cloud/identity/IdentityAccountRequest.h"

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

class QHttpServerResponse;

namespace mk {

class IdentityAccounts;

// The JSON endpoints of the session lifecycle: code exchange, refresh with
// rotation, revoke, the app-data token and the Apple code exchange. Token
// errors follow OAuth: a grant that is unknown, spent, expired, revoked or
// does not match what it was issued for is 400 invalid_grant. The two
// bearer endpoints also need a DPoP proof for the session's key.
class SessionApi {
public:
    explicit SessionApi(IdentityAccounts& accounts) : m_accounts(accounts) {}

    QHttpServerResponse exchange(const QByteArray& body);
    QHttpServerResponse refresh(const QByteArray& body);
    QHttpServerResponse appleAuthcode(const QByteArray& body);
    // `ownUrl`: this server's URL of the request, which the proof must name.
    QHttpServerResponse revoke(const IdentityAccountRequest& request, const QUrl& ownUrl);
    QHttpServerResponse appDataToken(const IdentityAccountRequest& request, const QUrl& ownUrl);

private:
    struct Issued {
        QString cas;
        QString refreshToken;
        qint64 casExpiresAtMs = 0;
        qint64 sessionId = 0;
    };

    std::optional<Issued> issue(const QString& accountId, const QString& appSlug);
    std::optional<Issued> rotate(const SessionRecord& session, const QByteArray& spentDigest);
    nlohmann::json casResponse(const Issued& issued, const AccountRecord& account, const QString& appSlug) const;
    // The session of a bearer request whose proof holds, or the refusal.
    std::variant<SessionRecord, QHttpServerResponse> authenticate(const IdentityAccountRequest& request,
                                                                  const QUrl& ownUrl);

    IdentityAccounts& m_accounts;
};

} // namespace mk
