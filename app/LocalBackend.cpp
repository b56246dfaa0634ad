#include "app/LocalBackend.h"

#include "app/DatabaseBackups.h"
#include "app/EarlierData.h"

#include "access/AccessRules.h"
#include "access/DeleteCurrentUserAccount.h"
#include "cloud/auth/Auth.h"
#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Storage.h"
#include "cloud/functions/Functions.h"
#include "cloud/functions/FunctionsServer.h"
#include "platform/OwnerOnlyPath.h"
#include "sharing/server/SharingFunctions.h"
#include "store/AuthAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace mk {

namespace {

Q_LOGGING_CATEGORY(lcLocal, "mk.app.local")

} // namespace

QString LocalBackend::defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Marrowick");
}

std::unique_ptr<LocalBackend> LocalBackend::open(const QString& dataFolder, QString* why, Refusal* refusal,
                                                 IfMissing ifMissing)
{
    if (refusal)
        *refusal = Refusal::unwritable;
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (!QDir().mkpath(dataFolder))
        return fail(QStringLiteral("cannot create the data folder"));
    // The folder, and a database and logs an earlier version left readable
    // by others, are made the owner's alone before anything is read.
    narrowToOwner(dataFolder);
    for (const QString& end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        narrowToOwner(QDir(dataFolder).filePath(databaseFileName + end));

    const QString file = QDir(dataFolder).filePath(databaseFileName);
    if (DatabaseBackups(dataFolder).finishCutRestore(QDateTime::currentDateTime()))
        qCInfo(lcLocal) << "a restore cut short was finished: the checked copy is in place of" << file;
    if (const auto inPlace = earlierData::inPlaceOf(file)) {
        if (refusal)
            *refusal = Refusal::notAFile;
        return fail(QStringLiteral("database: where \"%1\" should be there is %2").arg(file, *inPlace));
    }
    if (ifMissing == IfMissing::freshOnFirstUse && !earlierData::present(file))
        if (const QStringList signs = earlierData::signs(dataFolder); !signs.isEmpty()) {
            if (refusal)
                *refusal = Refusal::missing;
            return fail(QStringLiteral("database: \"%1\" is missing, though the folder holds %2")
                            .arg(file, signs.join(QStringLiteral(", "))));
        }
    // Started empty at the user's word: a log the missing file left would
    // be replayed into the new one; it is kept aside instead.
    if (!earlierData::present(file))
        for (const QString& log : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (earlierData::present(file + log))
                QFile::rename(file + log, file + QStringLiteral(".left-") +
                                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                              log);

    // The app's own file: every page is read again only when it may have
    // changed since a session that found it whole ended cleanly.
    auto storage = docdb::Storage::open(file, docdb::OpenCheck::whenChanged);
    if (!storage) {
        if (refusal && storage.error().code == docdb::ErrorCode::dataLoss)
            *refusal = Refusal::damaged;
        return fail(QStringLiteral("database: ") + storage.error().message);
    }
    const std::optional<QString> damagedLogAside = (*storage)->damagedLogAside();
    const qint64 damagedLogCommits = (*storage)->damagedLogCommits();
    auto engine = docdb::Engine::open(std::unique_ptr<docdb::DocumentStorage>(std::move(*storage)), Clock::system());
    if (!engine)
        return fail(QStringLiteral("database: ") + engine.error().message);
    auto server = auth::AuthServer::open(dataFolder);
    if (!server)
        return fail(QStringLiteral("auth server: ") + server.error().toString());

    std::unique_ptr<LocalBackend> backend(new LocalBackend);
    backend->m_engine = std::move(engine).value();
    backend->m_damagedLogAside = damagedLogAside;
    backend->m_damagedLogCommits = damagedLogCommits;
    backend->m_engine->setRules(AccessRules::all());
    backend->m_authServer = std::move(server).value();
    backend->m_auth = std::make_unique<auth::Auth>(backend->m_authServer);
    backend->m_functionsServer = std::make_shared<functions::FunctionsServer>(backend->m_authServer, backend->m_engine);
    functions::DeleteCurrentUserAccount::registerOn(*backend->m_functionsServer);
    // Friendship needs its shared Inbox functions and a deletion that takes
    // the account's friendships and requests with it.
    SharingFunctions::registerOn(*backend->m_functionsServer);
    backend->m_functions = std::make_unique<functions::Functions>(backend->m_functionsServer, backend->m_auth.get());
    backend->m_database = std::make_unique<docdb::Database>(backend->m_engine);
    backend->m_database->setIdentityProvider(backend->m_auth->identityProvider());
    backend->m_authAccess = std::make_unique<ClientAuthAccess>(*backend->m_auth);
    return backend;
}

LocalBackend::~LocalBackend()
{
    // Clients go before the engine and server they talk to.
    m_authAccess.reset();
    m_database.reset();
    m_functions.reset();
    m_auth.reset();
    m_functionsServer.reset();
}

} // namespace mk
