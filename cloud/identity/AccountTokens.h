#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mk {

// The identity stand-in's secrets and identifiers. Secrets are 32 random
// bytes in base64url behind a prefix that tells their kind apart; the store
// keeps only their SHA-256, so a copy of the database hands out nothing usable.
class AccountTokens final {
public:
    AccountTokens() = delete;

    static inline const QString sessionPrefix = QStringLiteral("cas_");
    static inline const QString refreshPrefix = QStringLiteral("casr_");
    static inline const QString appDataPrefix = QStringLiteral("cad_");

    // nullopt only when the random generator fails.
    static std::optional<QString> newSecret(const QString& prefix = {});
    static QByteArray digest(const QString& secret);

    // "ca_" + a lower-case UUID version 7 whose time is `now`.
    static std::optional<QString> newAccountId(Timestamp now);
};

} // namespace mk
