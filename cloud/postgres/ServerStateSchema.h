#pragma once

#include <QString>

namespace mk::pg {

class Connection;

// The tables of the server's own state beside the documents: the identity
// server's accounts, codes, sign-in pages and app sessions, the apps'
// sign-in sessions, consents and marketing opt-ins, and the token-signing
// key. Secrets appear only as SHA-256 digests or scrypt records; the signing
// key is the one secret kept whole, readable only by the database's owner.
//
// ensure() brings the tables to the newest version this build knows, one
// step at a time, recording each in mk_schema_versions. Processes starting
// together on a new database take turns on an advisory lock, so each step
// runs once.
class ServerStateSchema final {
public:
    ServerStateSchema() = delete;

    static constexpr int kVersion = 3;
    static inline const QString component = QStringLiteral("server-state");

    // False, with the reason in *why, when the tables cannot be made or the
    // database was set up by a newer server.
    static bool ensure(Connection& connection, QString* why = nullptr);
};

} // namespace mk::pg
