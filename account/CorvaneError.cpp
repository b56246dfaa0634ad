/*
 * Builds the account client's errors and their user-facing texts. The functions that make an error
 * all end in the one private constructor, which stores the case's data and renders the message at
 * once. A single text slot serves several cases, holding a code, a field name, a reason, a version
 * or an address, so the kind decides how it is read.
 */
#include "account/CorvaneError.h"

namespace mk {

// The members are set before the body runs, which errorDescription() relies on. The UTF-8 copy is
// kept because what() hands out a pointer into it and must not throw.
CorvaneError::CorvaneError(Kind kind, int status, std::optional<QString> text, std::optional<QUrl> replacement)
    : m_kind(kind), m_status(status), m_text(std::move(text)), m_replacement(std::move(replacement))
{
    m_what = errorDescription().toUtf8();
}

CorvaneError CorvaneError::serverError(int status, std::optional<QString> code)
{
    return CorvaneError(Kind::ServerError, status, std::move(code), std::nullopt);
}

CorvaneError CorvaneError::malformedResponse(std::optional<QString> field)
{
    return CorvaneError(Kind::MalformedResponse, 0, std::move(field), std::nullopt);
}

CorvaneError CorvaneError::authorizationFailed(QString reason)
{
    return CorvaneError(Kind::AuthorizationFailed, 0, std::move(reason), std::nullopt);
}

// The storage status shares the member that holds the HTTP status in serverError, so check kind()
// before reading status().
CorvaneError CorvaneError::keychainFailure(std::int32_t status)
{
    return CorvaneError(Kind::KeychainFailure, status, std::nullopt, std::nullopt);
}

CorvaneError CorvaneError::clientKilled(std::optional<QUrl> replacement)
{
    return CorvaneError(Kind::ClientKilled, 0, std::nullopt, std::move(replacement));
}

CorvaneError CorvaneError::requiresUpgrade(QString minVersion)
{
    return CorvaneError(Kind::RequiresUpgrade, 0, std::move(minVersion), std::nullopt);
}

CorvaneError CorvaneError::dpopUnavailable(QString reason)
{
    return CorvaneError(Kind::DPoPUnavailable, 0, std::move(reason), std::nullopt);
}

CorvaneError CorvaneError::notSignedIn()
{
    return CorvaneError(Kind::NotSignedIn, 0, std::nullopt, std::nullopt);
}
CorvaneError CorvaneError::sessionExpired()
{
    return CorvaneError(Kind::SessionExpired, 0, std::nullopt, std::nullopt);
}
CorvaneError CorvaneError::networkUnavailable()
{
    return CorvaneError(Kind::NetworkUnavailable, 0, std::nullopt, std::nullopt);
}
CorvaneError CorvaneError::authorizationCancelled()
{
    return CorvaneError(Kind::AuthorizationCancelled, 0, std::nullopt, std::nullopt);
}

// Only host and port are kept, so a path, query or user info in the URL does not reach the
// message.
CorvaneError CorvaneError::untrustedCertificate(const QUrl& server)
{
    return CorvaneError(Kind::UntrustedCertificate, 0, addressOf(server), std::nullopt);
}

// Any kind other than Tls counts as the network, including kinds added later.
CorvaneError CorvaneError::transportFailure(HttpErrorKind kind, const QUrl& server)
{
    return kind == HttpErrorKind::Tls ? untrustedCertificate(server) : networkUnavailable();
}

QString CorvaneError::addressOf(const QUrl& server)
{
    const QString host = server.host(QUrl::FullyEncoded);
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // port() is -1 when the URL names none, and then the host stands alone.
    return server.port() >= 0 ? shown + QLatin1Char(':') + QString::number(server.port()) : shown;
}

QString CorvaneError::errorDescription() const
{
    switch (m_kind) {
    case Kind::ServerError:
        // Both values go into one arg() call, so a "%1" inside the server's code is not taken for
        // a placeholder.
        if (m_text)
            return QStringLiteral("Server error (%1 \u2014 %2).").arg(QString::number(m_status), *m_text);
        return QStringLiteral("Server error (%1).").arg(m_status);
    case Kind::MalformedResponse:
        if (m_text)
            return QStringLiteral("Couldn't read the server response (%1).").arg(*m_text);
        return QStringLiteral("Couldn't read the server response.");
    case Kind::AuthorizationFailed: return QStringLiteral("Sign-in failed: ") + reason();
    // Only a write raises it (reads of a refused item come back empty),
    // and the storage status is for the log, not for the screen.
    case Kind::KeychainFailure: return QStringLiteral("Couldn't save your sign-in on this computer.");
    case Kind::ClientKilled: return QStringLiteral("This version is no longer supported. Please update.");
    case Kind::RequiresUpgrade: return QStringLiteral("Please update to version %1 or later.").arg(minVersion());
    case Kind::DPoPUnavailable: return QStringLiteral("Device security key unavailable: ") + reason();
    case Kind::NotSignedIn: return QStringLiteral("Sign in to continue.");
    case Kind::SessionExpired: return QStringLiteral("Your session expired. Please sign in again.");
    case Kind::NetworkUnavailable: return QStringLiteral("Can't reach the network. Try again.");
    case Kind::AuthorizationCancelled: return QStringLiteral("Sign-in was cancelled.");
    case Kind::UntrustedCertificate:
        return QStringLiteral("The certificate of the server at %1 is not trusted, so Marrowick did not connect. If "
                              "the server uses a certificate of its own, add \"ca-certificates = /path/to/ca.pem\" "
                              "to ~/.config/Marrowick/server.conf and start Marrowick again.")
            .arg(address());
    }
    return {};
}

// m_what is left out because it derives from the compared members. Written by hand since
// std::exception has no operator==, so a defaulted one would be deleted.
bool operator==(const CorvaneError& a, const CorvaneError& b)
{
    return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_text == b.m_text &&
           a.m_replacement == b.m_replacement;
}

} // namespace mk
