#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/functions/CallContext.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

namespace mk::docdb {
class Engine;
struct CommitNotice;
} // namespace mk::docdb

namespace mk::functions {

// The server side of callable functions: a registry of handlers by name and
// the dispatcher that runs them for verified callers with administrator
// access to the database. Lives on the thread that created it; handlers run
// there.
class FunctionsServer : public QObject {
    Q_OBJECT
public:
    FunctionsServer(std::shared_ptr<auth::AuthServer> authServer, std::shared_ptr<docdb::Engine> engine,
                    QObject* parent = nullptr);
    ~FunctionsServer() override;

    // Registers (or replaces) the function `name`.
    void registerHandler(const QString& name, CallableHandler handler);

    // Runs the function for the holder of `idToken` and answers through
    // `respond` (on this object's thread, possibly before this returns).
    // Unknown names fail with notFound; a missing or unverifiable token with
    // unauthenticated; data holding write sentinels with invalidArgument.
    void dispatch(const QString& name, const std::optional<QString>& idToken, docdb::Map data,
                  std::function<void(CallResult)> respond);

    docdb::Database& admin() { return *m_admin; }

    // How a handler removes a sign-in account (CallContext::removeSignInAccount).
    void setSignInAccountRemover(std::function<docdb::Status(const QString& accountId)> remover)
    {
        m_removeSignInAccount = std::move(remover);
    }

    // A server-side trigger: runs, on this object's thread and with
    // administrator access, after each client commit that changed a document
    // `wants` accepts. Replaces an earlier trigger.
    using CommitTrigger = std::function<QCoro::Task<>(docdb::Database& admin, docdb::CommitNotice notice)>;
    void setCommitTrigger(std::function<bool(const docdb::ResourcePath&)> wants, CommitTrigger trigger);

private:
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<docdb::Database> m_admin;
    QHash<QString, std::shared_ptr<const CallableHandler>> m_handlers;
    std::shared_ptr<const CommitTrigger> m_trigger;
    std::function<docdb::Status(const QString& accountId)> m_removeSignInAccount;
};

} // namespace mk::functions
