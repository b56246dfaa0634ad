#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include "platform/HttpResponse.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace mk {

class HttpClient;

// Asks the identity server for a hosted-database custom token for the
// account behind a session token: one POST with a JSON answer, authorised by
// the bearer token alone (no proof, no throttle). Holds no state.
class FirebaseMirrorClient {
public:
    struct MirrorResponse {
        QString customToken;
        std::optional<QString> expiresAt; // as received
        QString projectId; // "marrowick" when absent
        QString caId; // empty when absent
        std::optional<QString> legacyUid;

        friend bool operator==(const MirrorResponse&, const MirrorResponse&) = default;
    };

    // The server refused or answered something unusable.
    class MirrorError : public std::exception {
    public:
        enum class Kind { http, unknown, invalidURL, decodingFailed, missingCustomToken };

        static MirrorError http(int status, QString body) { return MirrorError(Kind::http, status, std::move(body)); }
        static MirrorError unknown(QString text) { return MirrorError(Kind::unknown, 0, std::move(text)); }
        static MirrorError invalidURL() { return MirrorError(Kind::invalidURL, 0, {}); }
        static MirrorError decodingFailed() { return MirrorError(Kind::decodingFailed, 0, {}); }
        static MirrorError missingCustomToken() { return MirrorError(Kind::missingCustomToken, 0, {}); }

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        // http: the body; unknown: the text.
        const QString& text() const { return m_text; }
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }

        friend bool operator==(const MirrorError& a, const MirrorError& b)
        {
            return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_text == b.m_text;
        }

    private:
        MirrorError(Kind kind, int status, QString text);
        Kind m_kind;
        int m_status;
        QString m_text;
        QByteArray m_what;
    };
    // The sentence a person reads for a failed mint: what happened and what
    // to do, never the status code or the server's body.
    static QString sentenceFor(const MirrorError& error);

    // The request never reached the server or got no answer; what() is the
    // transport's sentence.
    class TransportError : public std::runtime_error {
    public:
        TransportError(const HttpError& error) : std::runtime_error(error.message.toStdString()), m_kind(error.kind) {}
        QString description() const { return QString::fromUtf8(what()); }
        HttpErrorKind kind() const { return m_kind; }

    private:
        HttpErrorKind m_kind;
    };

    static inline const QString kPathPrefix = QStringLiteral("/api/account/firebase-mirror/");
    static constexpr int kTimeoutMs = 60'000;

    FirebaseMirrorClient(QUrl identityURL, QString appSlug, QString clientVersion, QString libVersion,
                         HttpClient& urlSession);

    const QUrl& identityURL() const { return m_identityURL; }
    // The endpoint: the identity URL with its path replaced.
    std::optional<QUrl> endpoint() const;

    // Throws MirrorError or TransportError.
    QCoro::Task<MirrorResponse> mintCustomToken(QString cas) const;

    // The answer of one request; throws MirrorError.
    static MirrorResponse decode(int status, const QByteArray& body);

private:
    QUrl m_identityURL;
    QString m_appSlug;
    QString m_clientVersion;
    QString m_libVersion;
    HttpClient& m_http;
};

} // namespace mk
