/*
 * Builds the configuration that account tests start from, with the given base in both address
 * slots and a fixed app name, version and callback address. The caller supplies the HTTP client,
 * logger and install ID, the last two being moved in.
 */
#include "AccountTestKit.h"

#include "account/CorvaneAccountLibrary.h"

namespace mk::test {

CorvaneConfig makeConfig(HttpClient& http, const QUrl& base, CorvaneLogger logger, std::optional<QString> installID)
{
    return CorvaneConfig{base,
                         base,
                         QStringLiteral("marrowick"),
                         QStringLiteral("marrowick"),
                         QStringLiteral("1.4.0"),
                         CorvaneAccountLibrary::libVersion,
                         QUrl(QStringLiteral("marrowick://auth/callback")),
                         AuthScheme::SystemBrowser,
                         std::nullopt,
                         {QStringLiteral("openid"), QStringLiteral("email")},
                         http,
                         std::move(logger),
                         std::move(installID)};
}

} // namespace mk::test
