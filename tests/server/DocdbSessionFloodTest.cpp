// A client that sends far more than it waits for: its requests take their
// turn with everyone else's, and past what may wait it is let go.
#include "server/DocdbSession.h"

#include "cloud/auth/AuthServer.h"
#include "platform/P256PrivateKey.h"
#include "testkit/server/WireClient.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace mk;
using json = nlohmann::json;

namespace {

// Sessions in this process on a loopback WebSocket server, with limits a
// test chooses.
class DocdbSessionFloodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        auto engine = docdb::Engine::open(m_dir.filePath("docs.db"));
        ASSERT_TRUE(engine.ok());
        m_engine = *engine;
        auto key = P256PrivateKey::generate();
        ASSERT_TRUE(key);
        m_auth = std::make_shared<auth::AuthServer>(*key, auth::AuthServer::defaultProjectId);
        m_commits = std::make_shared<server::CommitQueue>(m_engine);
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (m_server.hasPendingConnections()) {
                std::unique_ptr<QWebSocket> socket(m_server.nextPendingConnection());
                m_sessions.push_back(std::make_unique<server::DocdbSession>(std::move(socket), m_engine, m_auth,
                                                                            m_commits, m_limits));
            }
        });
    }

    std::unique_ptr<server::testkit::WireClient> connectAs(const QString& uid)
    {
        auto client = std::make_unique<server::testkit::WireClient>();
        EXPECT_TRUE(client->open(m_server.serverUrl()));
        const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(uid));
        EXPECT_TRUE(grant.ok());
        const auto answer = client->call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}});
        EXPECT_TRUE(answer && answer->value("ok", false));
        return client;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_auth;
    std::shared_ptr<server::CommitQueue> m_commits;
    server::DocdbSession::Limits m_limits;
    QWebSocketServer m_server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    std::vector<std::unique_ptr<server::DocdbSession>> m_sessions;
};

} // namespace

TEST_F(DocdbSessionFloodTest, AnotherClientsRequestIsHandledWhileAFloodIsStillWaiting)
{
    auto flooder = connectAs("alice");
    auto other = connectAs("alice");
    constexpr int flood = 400;
    for (int i = 0; i < flood; ++i)
        flooder->send({{"op", "get"}, {"path", "mk_users/alice/t/marker"}});
    flooder->socket().flush();
    const qint64 write =
        other->send({{"op", "commit"}, {"writes", json::array({{{"kind", "set"}, {"path", "mk_users/alice/t/marker"}, {"data", json::object()}}})}});
    other->socket().flush();
    ASSERT_TRUE(other->answer(write));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooder->received().size() >= size_t(flood); }, 20'000));

    // Had the flood been handled whole before the other client's write, no
    // get would have seen the marker.
    int missing = 0;
    for (const json& answer : flooder->received())
        missing += answer.contains("doc") && !answer["doc"].contains("data") ? 1 : 0;
    EXPECT_LT(missing, flood / 2);
}

TEST_F(DocdbSessionFloodTest, AClientSendingMoreThanMayWaitIsLetGo)
{
    m_limits.maxWaitingRequests = 50;
    auto flooder = connectAs("mallory");
    auto bystander = connectAs("carol");
    for (int i = 0; i < 2000; ++i)
        flooder->send({{"op", "get"}, {"path", "mk_users/mallory/t/1"}});
    flooder->socket().flush();
    EXPECT_TRUE(flooder->waitClosed(20'000));
    EXPECT_EQ(flooder->socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    const auto answer = bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
}
