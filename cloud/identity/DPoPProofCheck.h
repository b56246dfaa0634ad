#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <variant>

namespace mk {

// What a proof that passed the check says.
struct DPoPProof {
    QString thumbprint; // RFC 7638 thumbprint of the proof's public key
    QString jti;
    qint64 issuedAt = 0;
};

// A refusal names the first rule the proof broke (for tests; the server
// answers every refusal the same way and never repeats the proof).
struct DPoPRefusal {
    QString rule;
};

// The request a proof must belong to.
struct DPoPRequest {
    QByteArray method; // "POST"
    QUrl url; // the server's own URL of the request: scheme, host, port, path
    QString accessToken; // the bearer token the request carries
    qint64 nowSeconds = 0;
};

// Checks one DPoP proof (RFC 9449, section 4.3) for a request that carries an
// access token: a compact JWS whose header has typ "dpop+jwt", alg "ES256"
// and a public P-256 "jwk" (a private "d" member is refused), a valid
// signature under that key, "htm" and "htu" naming this request, "iat" at
// most 300 s old and 60 s ahead, a "jti", and "ath" the hash of the token.
// Whether the jti was seen before and whether the key is the session's are
// the caller's business (DPoPReplayCache, the session's binding).
class DPoPProofCheck final {
public:
    DPoPProofCheck() = delete;

    static constexpr qint64 maxAgeSeconds = 300;
    static constexpr qint64 maxAheadSeconds = 60;
    static constexpr qsizetype maxProofBytes = 8192;

    static std::variant<DPoPProof, DPoPRefusal> check(QByteArrayView proof, const DPoPRequest& request);
};

} // namespace mk
