#pragma once

#include "account/AuthScheme.h"
#include "account/CorvaneLogLevel.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace mk {

class HttpClient;
class SecureStorage;

// The account library's configuration for one application. Every field is
// given; nothing has a default.
struct CorvaneConfig {
    QUrl authorityURL;
    QUrl identityURL;
    QString appSlug;
    QString clientID;
    QString clientVersion;
    QString libVersion;
    QUrl redirectURI;
    AuthScheme preferredScheme;
    std::optional<QString> keychainAccessGroup;
    QStringList scopes;
    // Every request of the library goes through this client; it must
    // outlive everything made from the configuration.
    std::reference_wrapper<HttpClient> urlSession;
    CorvaneLogger logger;
    std::optional<QString> installID;

    // This configuration with the install id kept by the install metrics
    // when it has none of its own.
    CorvaneConfig withAutoInstallID(SecureStorage& storage) const;
};

} // namespace mk
