/*
 * Carries one deprecation notice as a plain value, with a kind that tells which of the fields have
 * meaning. Each factory sets the kind together with its own fields and leaves the other kind's at
 * their defaults, so check the kind before reading them.
 */
#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace mk {

// What a "Corvane-Deprecation" header says: the endpoint just called is
// going away, or this client version is no longer supported.
struct CorvaneDeprecationNotice {
    enum class Kind { Endpoint, Client };

    Kind kind = Kind::Endpoint;
    // endpoint
    std::optional<QUrl> replacement;
    std::optional<Timestamp> expires;
    // client
    QString minVersion;
    std::optional<QString> currentVersion;
    // both
    std::optional<QString> reason;

    static CorvaneDeprecationNotice endpoint(std::optional<QUrl> replacement, std::optional<Timestamp> expires,
                                             std::optional<QString> reason)
    {
        CorvaneDeprecationNotice n;
        n.kind = Kind::Endpoint;
        n.replacement = std::move(replacement);
        n.expires = expires;
        n.reason = std::move(reason);
        return n;
    }
    // The minimum version is a plain string, not an optional: whoever builds a client notice must
    // have one.
    static CorvaneDeprecationNotice client(QString minVersion, std::optional<QString> currentVersion,
                                           std::optional<QString> reason)
    {
        CorvaneDeprecationNotice n;
        n.kind = Kind::Client;
        n.minVersion = std::move(minVersion);
        n.currentVersion = std::move(currentVersion);
        n.reason = std::move(reason);
        return n;
    }

    bool isClient() const { return kind == Kind::Client; }

    // Covers the other kind's fields too; between factory-made notices of one kind they match, as
    // both hold defaults.
    friend bool operator==(const CorvaneDeprecationNotice&, const CorvaneDeprecationNotice&) = default;
};

} // namespace mk
