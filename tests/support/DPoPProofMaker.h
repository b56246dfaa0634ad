#pragma once

#include "platform/P256PrivateKey.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace mk::testkit {

// Builds DPoP proofs the way a client does (ES256, keys sorted, compact), and
// lets a test bend any member to probe the server's check.
class DPoPProofMaker {
public:
    DPoPProofMaker();
    explicit DPoPProofMaker(P256PrivateKey key);

    // The public key as a JWK, and its RFC 7638 thumbprint.
    nlohmann::json publicJwk() const;
    QString thumbprint() const;

    struct Options {
        std::optional<QString> jti; // default: a fresh random one
        nlohmann::json headerPatch = nlohmann::json::object(); // merged into the header (null removes)
        nlohmann::json claimsPatch = nlohmann::json::object(); // merged into the claims (null removes)
        bool sign = true; // false: a garbage signature
    };

    QByteArray make(const QByteArray& method, const QUrl& url, const QString& accessToken, qint64 iatSeconds,
                    const Options& options) const;
    QByteArray make(const QByteArray& method, const QUrl& url, const QString& accessToken, qint64 iatSeconds) const
    {
        return make(method, url, accessToken, iatSeconds, Options{});
    }

private:
    P256PrivateKey m_key;
};

} // namespace mk::testkit
