#pragma once

#include "app/AppBackend.h"

#include <QString>
#include <memory>
#include <optional>

namespace mk {

namespace auth {
class AuthServer;
}
namespace functions {
class FunctionsServer;
}
namespace docdb {
class Engine;
}

// The hosted services of local mode, in this process: the document database
// in one file and the auth server's signing key, both in the app's data
// folder, and the authentication and database clients of the one user of
// this machine. The access rules of the store are installed on the engine.
class LocalBackend final : public AppBackend {
public:
    // $XDG_DATA_HOME/Marrowick (~/.local/share/Marrowick when unset).
    static QString defaultDataFolder();
    static inline const QString databaseFileName = QStringLiteral("marrowick.docdb");

    // Why open() gave no backend.
    enum class Refusal {
        // The folder or the file takes no writes.
        unwritable,
        // The database file is damaged (left as it is).
        damaged,
        // There is no database file, though the folder holds signs of one
        // kept there before (see EarlierData.h): nothing was made in its
        // place.
        missing,
        // A folder, or a link to no file, stands where the file should be.
        notAFile,
    };
    // Whether a missing database is made new.
    enum class IfMissing { freshOnFirstUse, fresh };

    // None, with the reason in *why and its kind in *refusal, when the
    // folder, the database file or the key cannot be opened. A restore cut
    // short is finished first.
    static std::unique_ptr<LocalBackend> open(const QString& dataFolder, QString* why = nullptr,
                                              Refusal* refusal = nullptr,
                                              IfMissing ifMissing = IfMissing::freshOnFirstUse);
    ~LocalBackend() override;

    auth::Auth& auth() override { return *m_auth; }
    functions::Functions& functions() override { return *m_functions; }
    docdb::Database& database() override { return *m_database; }
    AuthAccess& authAccess() override { return *m_authAccess; }
    const std::shared_ptr<auth::AuthServer>& authServer() const { return m_authServer; }
    functions::FunctionsServer& functionsServer() { return *m_functionsServer; }
    docdb::Engine& engine() const { return *m_engine; }
    // Where the task file and its log were kept as they were, when the log
    // was found damaged at open: the user is told.
    const std::optional<QString>& damagedLogAside() const { return m_damagedLogAside; }
    // How many saved changes of that log came after its damage.
    qint64 damagedLogCommits() const { return m_damagedLogCommits; }

private:
    LocalBackend() = default;

    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<functions::FunctionsServer> m_functionsServer;
    std::unique_ptr<auth::Auth> m_auth;
    std::unique_ptr<functions::Functions> m_functions;
    std::unique_ptr<docdb::Database> m_database;
    std::unique_ptr<AuthAccess> m_authAccess;
    std::optional<QString> m_damagedLogAside;
    qint64 m_damagedLogCommits = 0;
};

} // namespace mk
