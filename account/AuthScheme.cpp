/*
 * Maps sign-in schemes to their text names and back; fromRawValue searches allCases through
 * rawValue, so a new scheme must be added to both.
 */
#include "account/AuthScheme.h"

namespace mk::AuthSchemes {

const QList<AuthScheme>& allCases()
{
    static const QList<AuthScheme> cases{AuthScheme::Aswas, AuthScheme::Loopback, AuthScheme::SystemBrowser};
    return cases;
}

QString rawValue(AuthScheme scheme)
{
    switch (scheme) {
    case AuthScheme::Aswas: return QStringLiteral("aswas");
    case AuthScheme::Loopback: return QStringLiteral("loopback");
    case AuthScheme::SystemBrowser: return QStringLiteral("systemBrowser");
    }
    return {};
}

// The match is exact and case-sensitive: "loopback" is found, "Loopback" gives nullopt.
std::optional<AuthScheme> fromRawValue(const QString& raw)
{
    for (AuthScheme s : allCases())
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

} // namespace mk::AuthSchemes
