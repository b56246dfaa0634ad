#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "platform/HttpResponse.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace mk {

// The one error the account client raises for its own failures. Each case
// carries a fixed English text that callers show as the message; the error
// never holds a token, a code or any other secret, and its text never names
// a component of the app (the person reading it knows the app and its
// server, nothing of what they are built from).
class CorvaneError : public std::exception {
public:
    enum class Kind {
        ServerError,
        MalformedResponse,
        AuthorizationFailed,
        KeychainFailure,
        ClientKilled,
        RequiresUpgrade,
        DPoPUnavailable,
        NotSignedIn,
        SessionExpired,
        NetworkUnavailable,
        AuthorizationCancelled,
        UntrustedCertificate,
    };

    static CorvaneError serverError(int status, std::optional<QString> code = std::nullopt);
    static CorvaneError malformedResponse(std::optional<QString> field = std::nullopt);
    static CorvaneError authorizationFailed(QString reason);
    static CorvaneError keychainFailure(std::int32_t status);
    static CorvaneError clientKilled(std::optional<QUrl> replacement = std::nullopt);
    static CorvaneError requiresUpgrade(QString minVersion);
    static CorvaneError dpopUnavailable(QString reason);
    static CorvaneError notSignedIn();
    static CorvaneError sessionExpired();
    static CorvaneError networkUnavailable();
    static CorvaneError authorizationCancelled();
    // The server at `server` showed a certificate no trusted authority
    // signed: a setting to change, not a network to wait for.
    static CorvaneError untrustedCertificate(const QUrl& server);
    // What a request to `server` that failed on its way comes to: a
    // certificate not trusted, or else the network.
    static CorvaneError transportFailure(HttpErrorKind kind, const QUrl& server);
    // host, or host:port when the address names a port.
    static QString addressOf(const QUrl& server);

    Kind kind() const { return m_kind; }
    // serverError: the HTTP status; keychainFailure: the storage status.
    int status() const { return m_status; }
    // serverError: the server's error code.
    const std::optional<QString>& code() const { return m_text; }
    // malformedResponse: the part that could not be read.
    const std::optional<QString>& field() const { return m_text; }
    // authorizationFailed, dpopUnavailable: the reason.
    QString reason() const { return m_text.value_or(QString()); }
    // untrustedCertificate: the server's address.
    QString address() const { return m_text.value_or(QString()); }
    // requiresUpgrade: the lowest supported version.
    QString minVersion() const { return m_text.value_or(QString()); }
    // clientKilled: where the replacement lives, when the server named one.
    const std::optional<QUrl>& replacement() const { return m_replacement; }

    // The user-facing text of the case.
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const CorvaneError& a, const CorvaneError& b);

private:
    CorvaneError(Kind kind, int status, std::optional<QString> text, std::optional<QUrl> replacement);

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_text;
    std::optional<QUrl> m_replacement;
    QByteArray m_what;
};

} // namespace mk
