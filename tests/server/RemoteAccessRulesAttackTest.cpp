// The access-rules attack table (see store/AccessRulesAttackTable.h) against
// the remote path: each attempt comes from a remote client over loopback and
// is judged by a marrowick-server process on PostgreSQL. An administrator
// engine on the same database writes the world before every row and reads
// what a refused row left.
#include "store/AccessRulesAttackTable.h"

#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/PostgresStorage.h"
#include "cloud/docdb/RemoteBackend.h"
#include "support/QtPrinters.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/ServerProcess.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace mk;
using namespace mk::test::attacks;

namespace {

// One server and its database for the whole table (a process per row would
// cost more than the rows); the world is written afresh before each row.
class RemoteAccessRulesAttackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString skip;
        cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&skip);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << skip.toStdString();
        const QString database = cluster->createDatabase(&skip);
        ASSERT_FALSE(database.isEmpty()) << skip.toStdString();
        auto storage = docdb::PostgresStorage::open(database);
        ASSERT_TRUE(storage.ok()) << storage.error().toString().toStdString();
        m_admin = std::make_unique<docdb::testkit::TestDatabase>(
            std::unique_ptr<docdb::DocumentStorage>(std::move(*storage)));
        const QString keys = m_dir.filePath("keys");
        auto key = auth::SigningKeyStore::loadOrCreate(keys);
        ASSERT_TRUE(key.ok());
        m_mint = std::make_shared<auth::AuthServer>(std::move(*key), auth::AuthServer::defaultProjectId);
        m_server = std::make_unique<server::testkit::ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        ASSERT_TRUE(m_server->start({"--database", database, "--key-folder", keys}))
            << m_server->output().toStdString();
        // A client's writes wait for a server that went away until it comes
        // back, which this one never does: the run ends at once, with what
        // the server said, instead of waiting out the test's timeout.
        m_serverGone = QObject::connect(
            &m_server->process(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
                ADD_FAILURE() << "marrowick-server " << (status == QProcess::CrashExit ? "crashed" : "exited") << " ("
                              << code << ") during the table:\n"
                              << (m_server->output() + QString::fromUtf8(m_server->process().readAll())).toStdString();
                std::fflush(nullptr);
                std::_Exit(EXIT_FAILURE);
            });
    }

    void TearDown() override { QObject::disconnect(m_serverGone); }

    // Back to the world every row starts from, in one batch.
    void resetWorld()
    {
        docdb::Database& admin = m_admin->admin();
        docdb::WriteBatch batch = admin.batch();
        const auto stored = m_admin->engine()->rawDocuments();
        ASSERT_TRUE(stored.ok());
        for (const auto& [path, bytes] : *stored)
            batch.deleteDocument(admin.document(path));
        seedWorld([&](const QString& path, const Map& data) { batch.set(admin.document(path), data); });
        const docdb::Status status = QCoro::waitFor(batch.commit());
        ASSERT_FALSE(status) << status->toString().toStdString();
    }

    // A remote client as the app builds one, signed in as `who` (with the
    // address the rules compare) or signed out.
    std::unique_ptr<docdb::Database> client(const QString& who)
    {
        auto backend = std::make_shared<docdb::RemoteBackend>(
            docdb::RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt, 10'000});
        const QString email = who.toLower() + "@example.com";
        if (!who.isEmpty()) {
            auto custom = m_mint->createCustomToken(who, {{"email", email}});
            EXPECT_TRUE(custom.ok());
            auto grant = m_mint->exchangeCustomToken(*custom);
            EXPECT_TRUE(grant.ok());
            backend->setIdToken(grant->idToken);
        }
        EXPECT_TRUE(backend->waitConnected(10'000));
        auto db = std::make_unique<docdb::Database>(backend);
        if (!who.isEmpty())
            db->setCaller(docdb::CallerIdentity{who, std::nullopt, email});
        return db;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<auth::AuthServer> m_mint;
    std::unique_ptr<docdb::testkit::TestDatabase> m_admin;
    std::unique_ptr<server::testkit::ServerProcess> m_server;
    QMetaObject::Connection m_serverGone;
};

} // namespace

TEST_F(RemoteAccessRulesAttackTest, EveryRowGetsTheVerdictTheEngineGivesInProcess)
{
    for (const Attempt& attempt : attempts()) {
        SCOPED_TRACE(attempt.name);
        resetWorld();
        auto remote = client(QString::fromLatin1(attempt.who));
        expectVerdict(m_admin->admin(), *remote, attempt);
    }
}
