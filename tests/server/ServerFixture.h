#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "testkit/server/ServerProcess.h"
#include "testkit/server/WireClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace mk::server::test {

// A marrowick-server process on loopback with its own key folder and
// database, and what a test needs to talk to it: tokens minted with the
// server's key, HTTP requests and signed-in WebSocket clients.
class ServerFixture : public ::testing::Test {
protected:
    using json = nlohmann::json;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        auto key = auth::SigningKeyStore::loadOrCreate(keyFolder());
        ASSERT_TRUE(key.ok());
        m_mint = std::make_shared<auth::AuthServer>(std::move(*key), auth::AuthServer::defaultProjectId);
    }

    QString keyFolder() const { return m_dir.filePath("keys"); }
    QString sqliteDatabase() const { return "sqlite:" + m_dir.filePath("docs.db"); }

    // Starts the server on the database (the embedded file unless given).
    // On the given port (0: any free one).
    // `extra` flags follow the fixture's own; `descriptorLimit` caps the
    // process's open files (0: as the test's).
    void startServer(const QString& database = {}, quint16 port = 0, const QStringList& extra = {},
                     int descriptorLimit = 0)
    {
        m_server = std::make_unique<testkit::ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        m_server->setDescriptorLimit(descriptorLimit);
        ASSERT_TRUE(
            m_server->start(QStringList{"--database", database.isEmpty() ? sqliteDatabase() : database, "--key-folder",
                                        keyFolder(), "--listen", QStringLiteral("127.0.0.1:%1").arg(port)} +
                            extra))
            << m_server->output().toStdString();
    }

    // The sign-in page's query as the app asks for it, for a PKCE challenge.
    static QUrlQuery authorizeQuery(const QString& challenge)
    {
        QUrlQuery query;
        for (const auto& [name, value] : QList<QPair<QString, QString>>{{"response_type", "code"},
                                                                        {"client_id", "marrowick"},
                                                                        {"redirect_uri", "marrowick://auth/callback"},
                                                                        {"state", "s1"},
                                                                        {"code_challenge", challenge},
                                                                        {"code_challenge_method", "S256"}})
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return query;
    }

    // POSTs a JSON body; the status and the answer's JSON.
    std::pair<int, json> post(const QString& path, const json& body, const QByteArray& bearer = {})
    {
        return postTo(*m_server, path, body, bearer);
    }

    static std::pair<int, json> postTo(testkit::ServerProcess& server, const QString& path, const json& body,
                                       const QByteArray& bearer = {}, const QByteArray& dpop = {})
    {
        QNetworkAccessManager manager;
        QUrl url = server.baseUrl();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        if (!dpop.isEmpty())
            request.setRawHeader("DPoP", dpop);
        QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(body.dump()));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        json answer = json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return {status, answer};
    }

    // An ID token for the user, through the server's sign-in endpoint.
    QString signIn(const QString& uid)
    {
        auto custom = m_mint->createCustomToken(uid);
        EXPECT_TRUE(custom.ok());
        auto [status, answer] = post("/v1/auth/signIn", {{"customToken", custom->toStdString()}});
        EXPECT_EQ(status, 200) << answer.dump();
        return QString::fromStdString(answer.value("idToken", ""));
    }

    // A WebSocket client signed in as the user.
    std::unique_ptr<testkit::WireClient> connectAs(const QString& uid)
    {
        auto client = std::make_unique<testkit::WireClient>();
        EXPECT_TRUE(client->open(m_server->webSocketUrl()));
        const auto answer = client->call({{"op", "auth"}, {"idToken", signIn(uid).toStdString()}});
        EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
        return client;
    }

    // Waits until the server's output says `text`; all it said so far is
    // kept in m_heard.
    bool serverSays(const QString& text, int timeoutMs = 5'000)
    {
        return QTest::qWaitFor(
            [&] {
                m_heard += QString::fromUtf8(m_server->process().readAll());
                return m_heard.contains(text);
            },
            timeoutMs);
    }

    static json setWrite(const QString& path, const json& data)
    {
        return {{"kind", "set"}, {"path", path.toStdString()}, {"data", data.is_null() ? json::object() : data}};
    }

    // Writes a 900 KB document at `path` through `client` and gets it back
    // three times: the quickest get (ms), one costly answer on a quiet
    // server; -1 when the write or a get failed.
    static qint64 writeLargeAndTimeAGet(testkit::WireClient& client, const QString& path)
    {
        const auto filled = client.call(
            {{"op", "commit"}, {"writes", json::array({setWrite(path, {{"text", std::string(900 * 1024, 'x')}})})}},
            60'000);
        EXPECT_TRUE(filled && filled->value("ok", false)) << (filled ? filled->dump() : "no answer");
        if (!filled || !filled->value("ok", false))
            return -1;
        qint64 alone = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto answer = client.call({{"op", "get"}, {"path", path.toStdString()}}, 60'000);
            if (!answer || !answer->value("ok", false))
                return -1;
            alone = std::min(alone, timer.elapsed());
        }
        return alone;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<auth::AuthServer> m_mint;
    std::unique_ptr<testkit::ServerProcess> m_server;
    QString m_heard;
};

} // namespace mk::server::test
