/*
 * Builds a function that removes one sign-in account from the SQLite file or the PostgreSQL
 * database, keeping its store open between calls and reporting failures as "unavailable".
 */
#include "server/SignInAccountRemoval.h"

#include "cloud/identity/PostgresAccountStore.h"
#include "cloud/identity/SqliteAccountStore.h"
#include "cloud/postgres/PgConnection.h"
#include "server/ServerConfig.h"

#include <QDir>
#include <memory>

namespace mk::server {

std::function<docdb::Status(const QString&)> signInAccountRemover(const ServerConfig& config)
{
    // Copied out of the configuration, which the returned function may outlive.
    const bool sqlite = config.usesSqlite();
    const QString database = config.database;
    const QString file = QDir(config.keyFolder).filePath(SqliteAccountStore::fileName);
    // std::function needs a copyable callable, which a unique_ptr is not; the shared holder also
    // lets copies of the function use one store.
    auto store = std::make_shared<std::unique_ptr<AccountStore>>();
    return [sqlite, database, file, store](const QString& accountId) -> docdb::Status {
        QString why;
        // Also reached after a failed opening, so the next deletion tries again.
        if (!*store) {
            if (sqlite) {
                *store = SqliteAccountStore::open(file, &why);
            } else if (auto connection = pg::Connection::open(database, &why)) {
                *store = std::make_unique<PostgresAccountStore>(connection);
            }
        }
        if (!*store)
            return docdb::Error::unavailable(QStringLiteral("The sign-in accounts cannot be reached: ") + why);
        const auto removed = (*store)->removeAccount(accountId);
        if (!removed.ok()) {
            // Opened afresh next time: the connection may be what broke.
            store->reset();
            return docdb::Error::unavailable(QStringLiteral("The sign-in account could not be removed: ") +
                                             removed.error().message);
        }
        // An empty status means success.
        return std::nullopt;
    };
}

} // namespace mk::server
