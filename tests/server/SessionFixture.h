#pragma once

#include "access/AccessRules.h"

#include "server/DocdbSession.h"

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Storage.h"
#include "platform/P256PrivateKey.h"
#include "testkit/cloud/docdb/StallingStorage.h"
#include "testkit/server/WireClient.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <set>

namespace mk::server::test {

// Sessions in this process on a loopback WebSocket server, with limits a
// test chooses, and their engine on a thread of its own as in the server,
// over a file whose reads a test can make wait.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        auto file = docdb::Storage::open(m_dir.filePath("docs.db"));
        ASSERT_TRUE(file.ok());
        auto storage = std::make_unique<docdb::testkit::StallingStorage>(std::move(*file));
        m_storage = storage.get();
        auto engine = docdb::Engine::open(std::move(storage));
        ASSERT_TRUE(engine.ok());
        m_engine = *engine;
        m_engine->setRules(AccessRules::ownTrees());
        auto key = P256PrivateKey::generate();
        ASSERT_TRUE(key);
        m_auth = std::make_shared<auth::AuthServer>(*key, auth::AuthServer::defaultProjectId);
        m_commits = std::make_shared<CommitQueue>(m_engine);
        m_commits->moveToThread(&m_engineThread);
        m_engineThread.start();
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (m_server.hasPendingConnections()) {
                std::unique_ptr<QWebSocket> socket(m_server.nextPendingConnection());
                QTcpSocket* transport = m_sessionsSeeTheirSockets ? transportOf(*socket) : nullptr;
                auto* session = new DocdbSession(std::move(socket), m_engine, m_auth, m_commits, m_limits);
                m_sessions.insert(session);
                if (m_sessionsSeeTheirSockets) {
                    EXPECT_TRUE(transport) << "the socket under a WebSocket was not found";
                    if (transport)
                        session->checkFramesOn(transport, false);
                }
                // As the server does: gone with its connection.
                QObject::connect(session, &DocdbSession::closed, session, [this, session] {
                    if (m_sessions.erase(session))
                        session->deleteLater();
                });
            }
        });
    }

    void TearDown() override
    {
        if (m_storage)
            m_storage->release();
        for (DocdbSession* session : m_sessions)
            delete session;
        m_sessions.clear();
        m_engineThread.quit();
        m_engineThread.wait();
    }

    std::unique_ptr<testkit::WireClient> connectAs(const QString& uid)
    {
        auto client = std::make_unique<testkit::WireClient>();
        EXPECT_TRUE(client->open(m_server.serverUrl()));
        const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(uid));
        EXPECT_TRUE(grant.ok());
        const auto answer = client->call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}});
        EXPECT_TRUE(answer && answer->value("ok", false));
        return client;
    }

    // The TCP socket under a WebSocket the server took: the listening
    // server's, as in the server.
    QTcpSocket* transportOf(const QWebSocket& socket)
    {
        for (QTcpSocket* tcp : m_server.findChildren<QTcpSocket*>())
            if (tcp->peerPort() == socket.peerPort() && tcp->peerAddress() == socket.peerAddress())
                return tcp;
        return nullptr;
    }

    // Whether the sessions are told of their TCP sockets, as the server's
    // are: they then size the kernel's buffer and see what it holds.
    bool m_sessionsSeeTheirSockets = false;
    QTemporaryDir m_dir;
    docdb::testkit::StallingStorage* m_storage = nullptr;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_auth;
    QThread m_engineThread;
    std::shared_ptr<CommitQueue> m_commits;
    DocdbSession::Limits m_limits;
    QWebSocketServer m_server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    std::set<DocdbSession*> m_sessions;
};

} // namespace mk::server::test
