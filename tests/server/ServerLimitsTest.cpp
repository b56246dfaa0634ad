// What a server on the internet must hold against: more connections than it
// can serve, requests that never finish or are too large, WebSockets that
// never sign in, and clients that stop reading. Each is bounded, and a
// well-behaved client still gets through.
#include "ServerFixture.h"

#include "support/ParamNames.h"

#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/RemoteConnection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

const QByteArray kUpgrade = "GET /v1/docdb HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
const QByteArray kHealth = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

std::unique_ptr<QTcpSocket> connectTo(const QUrl& base)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(base.port()));
    if (!socket->waitForConnected(10'000))
        return nullptr;
    return socket;
}

// Everything the server sent until it closed the connection; nullopt when it
// kept it open past the deadline.
std::optional<QByteArray> readUntilClosed(QTcpSocket& socket, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray got;
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        got += socket.readAll();
    }
    got += socket.readAll();
    if (socket.state() == QAbstractSocket::ConnectedState)
        return std::nullopt;
    return got;
}

// The head of the server's answer, once it came.
QByteArray answerHead(QTcpSocket& socket, int timeoutMs = 10'000)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray got;
    while (!got.contains("\r\n\r\n") && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
        got += socket.readAll();
    }
    return got;
}

struct Oversized {
    QString name;
    QByteArray head; // sent alone: the body never follows
    QByteArray status;
};

const Oversized oversized[] = {
    {"sign-in body of 200 MiB",
     "POST /v1/auth/signIn HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 209715200\r\n\r\n",
     "HTTP/1.1 413"},
    {"function body of 2 MiB",
     "POST /v1/functions/deleteSharedInbox HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n", "HTTP/1.1 413"},
    {"opt-in body of 1 MiB", "POST /api/v1/contacts/capture HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n",
     "HTTP/1.1 413"},
    {"body where none is taken", "POST /v1/health HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n", "HTTP/1.1 413"},
    {"body without a length", "POST /v1/auth/signIn HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
     "HTTP/1.1 411"},
    {"head of 20 KiB", "GET /v1/health HTTP/1.1\r\nX-Filler: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n",
     "HTTP/1.1 431"},
};

MK_PRINT_ROW_AS(Oversized, name)

class OversizedRequestTest : public ServerFixture, public ::testing::WithParamInterface<Oversized> {};

class ServerLimitsTest : public ServerFixture {
protected:
    int health()
    {
        auto socket = connectTo(m_server->baseUrl());
        if (!socket)
            return 0;
        socket->write(kHealth);
        const QByteArray head = answerHead(*socket);
        return head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0;
    }
};

} // namespace

TEST_P(OversizedRequestTest, IsRefusedFromItsHeadAndTheConnectionCloses)
{
    startServer();
    auto socket = connectTo(m_server->baseUrl());
    ASSERT_TRUE(socket);
    socket->write(GetParam().head);
    const auto answer = readUntilClosed(*socket, 10'000);
    ASSERT_TRUE(answer) << "the server waits for the rest";
    EXPECT_TRUE(answer->startsWith(GetParam().status)) << answer->left(200).toStdString();

    // Nothing of it reached the routes; the server serves on.
    auto [status, body] = post("/v1/auth/signIn", {{"customToken", 1}});
    EXPECT_EQ(status, 400) << body.dump();
}

INSTANTIATE_TEST_SUITE_P(Requests, OversizedRequestTest, ::testing::ValuesIn(oversized),
                         [](const ::testing::TestParamInfo<Oversized>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

TEST_F(ServerLimitsTest, UnfinishedRequestsAndConnectionsThatNeverSignInAreClosedAtTheirDeadline)
{
    startServer({}, 0, {"--request-timeout", "1", "--idle-timeout", "1", "--sign-in-timeout", "1"});
    auto signedIn = connectAs("alice");

    auto silent = connectTo(m_server->baseUrl());
    auto halfSent = connectTo(m_server->baseUrl());
    auto unsignedSocket = connectTo(m_server->baseUrl());
    auto keptAlive = connectTo(m_server->baseUrl());
    ASSERT_TRUE(silent && halfSent && unsignedSocket && keptAlive);
    halfSent->write("POST /v1/auth/signIn HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"custom");
    unsignedSocket->write(kUpgrade);
    ASSERT_TRUE(answerHead(*unsignedSocket).startsWith("HTTP/1.1 101"));
    keptAlive->write(kHealth);
    ASSERT_TRUE(answerHead(*keptAlive).startsWith("HTTP/1.1 200"));

    for (QTcpSocket* socket : {silent.get(), halfSent.get(), unsignedSocket.get(), keptAlive.get()})
        EXPECT_TRUE(readUntilClosed(*socket, 10'000)) << "still open";

    // Past every deadline, a signed-in client is served as before.
    const auto answer = signedIn->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}});
    ASSERT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
}

TEST_F(ServerLimitsTest, ConnectionsFromOneAddressAreCapped)
{
    startServer({}, 0, {"--max-connections-per-address", "10"});
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(connectTo(m_server->baseUrl()));
        ASSERT_TRUE(held.back());
    }
    // Let the server take them all before the one too many.
    held.back()->write(kHealth);
    ASSERT_TRUE(answerHead(*held.back()).startsWith("HTTP/1.1 200"));

    auto refused = connectTo(m_server->baseUrl());
    ASSERT_TRUE(refused);
    const auto answer = readUntilClosed(*refused, 10'000);
    ASSERT_TRUE(answer) << "a connection past the cap was kept";
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 503")) << answer->toStdString();
    EXPECT_TRUE(answer->contains("\r\nRetry-After: 2\r\n")) << "a refusal says when to come back";

    // The app's WebSocket refused the same way: it is told when to come back too.
    auto upgrade = connectTo(m_server->baseUrl());
    ASSERT_TRUE(upgrade);
    upgrade->write(kUpgrade);
    const auto refusedUpgrade = readUntilClosed(*upgrade, 10'000);
    ASSERT_TRUE(refusedUpgrade) << "an upgrade past the cap was kept";
    EXPECT_TRUE(refusedUpgrade->startsWith("HTTP/1.1 503")) << refusedUpgrade->toStdString();
    EXPECT_TRUE(refusedUpgrade->contains("\r\nRetry-After: 2\r\n")) << refusedUpgrade->toStdString();

    held.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return health() == 200; }, 10'000));
}

// The app refused at the cap leaves the server alone as long as it asked
// (two seconds), though room comes sooner, and then gets in.
TEST_F(ServerLimitsTest, AnAppRefusedAtTheCapWaitsWhatTheServerAsks)
{
    startServer({}, 0, {"--max-connections-per-address", "2"});
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(connectTo(m_server->baseUrl()));
        ASSERT_TRUE(held.back());
    }
    held.back()->write(kHealth);
    ASSERT_TRUE(answerHead(*held.back()).startsWith("HTTP/1.1 200"));

    QElapsedTimer since;
    since.start();
    mk::docdb::RemoteBackend app(mk::docdb::RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt});
    // Room again well before the server's two seconds are up.
    QTimer::singleShot(300, [&] { held.clear(); });
    ASSERT_TRUE(app.waitConnected(20'000));
    EXPECT_GE(since.elapsed(), 2000) << "tried again before the server's Retry-After";
    EXPECT_LE(since.elapsed(), 300 + mk::docdb::RemoteConnection::kMaxBackoffMs + 2000) << "waited past the cap";
}

TEST_F(ServerLimitsTest, ConnectionsThatNeverSignInNeverKeepOutOneThatDoes)
{
    // A quarter of the 40 is kept for signed-in clients; the rest fill up
    // with upgrades that never sign in, and the oldest of those make room.
    startServer({}, 0, {"--max-connections", "40", "--max-connections-per-address", "1000"});
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 80; ++i) {
        flood.push_back(connectTo(m_server->baseUrl()));
        ASSERT_TRUE(flood.back());
        flood.back()->write(kUpgrade);
    }
    for (auto& socket : flood)
        answerHead(*socket, 2'000);

    auto client = connectAs("alice");
    const auto answer = client->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/t/1", {})})}});
    ASSERT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
    int open = 0;
    for (auto& socket : flood) {
        socket->waitForReadyRead(0);
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    EXPECT_LE(open, 30);
}

TEST_F(ServerLimitsTest, MoreConnectionsThanDescriptorsLeaveTheServerAnswering)
{
    // 100 descriptors: the server keeps some for its own files and serves
    // connections with the rest; idle ones that never sign in make room for
    // new ones instead of running it out of descriptors.
    startServer({}, 0, {}, 100);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 150; ++i) {
        flood.push_back(connectTo(m_server->baseUrl()));
        ASSERT_TRUE(flood.back());
    }
    EXPECT_EQ(health(), 200);
    auto client = connectAs("alice");
    const auto ok = client->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}});
    EXPECT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
    int open = 0;
    for (auto& socket : flood) {
        socket->waitForReadyRead(0);
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    EXPECT_LT(open, 100);
}

TEST_F(ServerLimitsTest, ClientsThatStopReadingAreBoundedTogetherNotOnlyEach)
{
    // Four readers that stop reading each fall behind by less than one
    // connection may, but together by more than the server holds for all.
    startServer({}, 0, {"--max-queued-mb", "8"});
    const QString collection = QStringLiteral("mk_users/alice/big");
    auto writer = connectAs("alice");
    auto watcher = connectAs("alice");
    ASSERT_TRUE(
        watcher->call({{"op", "listen"}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}));

    const QString idToken = signIn("alice");
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(connectTo(m_server->baseUrl()));
        ASSERT_TRUE(slow.back());
        QTcpSocket& s = *slow.back();
        s.write(kUpgrade);
        ASSERT_TRUE(answerHead(s).startsWith("HTTP/1.1 101"));
        for (const json& message :
             {json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}},
              json{
                  {"op", "listen"}, {"id", 2}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}}) {
            // A masked text frame with an all-zero key.
            const QByteArray payload = QByteArray::fromStdString(message.dump());
            QByteArray frame("\x81", 1);
            if (payload.size() < 126) {
                frame += char(0x80 | payload.size());
            } else {
                frame += char(0x80 | 126);
                frame += char(payload.size() >> 8);
                frame += char(payload.size() & 0xff);
            }
            frame += QByteArray(4, '\0') + payload;
            s.write(frame);
        }
        s.flush();
        s.setReadBufferSize(64 * 1024);
    }

    const std::string text(900 * 1024, 'x');
    constexpr int writes = 20;
    for (int i = 0; i < writes; ++i) {
        const auto ok = writer->call({{"op", "commit"},
                                      {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(i % 3),
                                                                       {{"text", text}, {"n", {{"i", i}}}})})}},
                                     60'000);
        ASSERT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto d = watcher->deliveries(1);
            for (const json& c : d.empty() ? json::array() : d.back()["snapshot"].value("changes", json::array()))
                if (c["doc"]["data"]["n"] == json{{"i", writes - 1}})
                    return true;
            return false;
        },
        30'000));
    for (auto& s : slow) {
        s->setReadBufferSize(0);
        EXPECT_TRUE(readUntilClosed(*s, 30'000)) << "a reader that stopped is still connected";
    }
}

TEST_F(ServerLimitsTest, ConnectionsAreNotLoggedOneLineEach)
{
    startServer();
    std::vector<std::unique_ptr<mk::server::testkit::WireClient>> clients;
    for (int i = 0; i < 30; ++i)
        clients.push_back(connectAs(QStringLiteral("u%1").arg(i)));
    clients.clear();
    ASSERT_EQ(m_server->stop(), 0);
    EXPECT_LT(m_server->output().count(QStringLiteral("client connected")), 5) << m_server->output().toStdString();
    // Where it listens is told in full.
    EXPECT_TRUE(m_server->output().contains(QStringLiteral("mk.server: listening on http://127.0.0.1:")))
        << m_server->output().toStdString();
}

namespace {

class FunctionBodyTest : public ServerFixture, public ::testing::WithParamInterface<qsizetype> {};

} // namespace

// A function's arguments may take all the route allows, however the socket
// cuts the body up on its way in, and the connection goes on serving.
TEST_P(FunctionBodyTest, BodiesUpToTheRouteLimitAreAnswered)
{
    startServer();
    const QByteArray bearer = signIn("alice").toUtf8();
    // {"data":{"note":"…"}} of exactly the size asked for.
    const qsizetype size = GetParam();
    const QByteArray body = QByteArray::fromStdString(
        json{{"data", {{"note", std::string(size_t(size) - 20, 'x')}}}}.dump());
    ASSERT_EQ(body.size(), size);
    const QByteArray request = "POST /v1/functions/addMember HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + bearer +
                               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(size) +
                               "\r\n\r\n" + body;
    auto socket = connectTo(m_server->baseUrl());
    ASSERT_TRUE(socket);
    // Twice on one connection: whole, then in pieces written one after another.
    for (const qsizetype piece : {request.size(), qsizetype(16 * 1024), qsizetype(1024)}) {
        SCOPED_TRACE(piece);
        for (qsizetype at = 0; at < request.size(); at += piece) {
            socket->write(request.mid(at, piece));
            ASSERT_TRUE(socket->waitForBytesWritten(10'000));
        }
        const QByteArray head = answerHead(*socket, 30'000);
        // Not the function's business here: only that the server read it
        // all and answered.
        EXPECT_TRUE(head.startsWith("HTTP/1.1 400")) << head.left(200).toStdString();
        const qsizetype end = head.indexOf("\r\n\r\n");
        const qsizetype length = head.indexOf("Content-Length: ") >= 0
                                     ? head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first().toLongLong()
                                     : 0;
        QByteArray answer = end >= 0 ? head.mid(end + 4) : QByteArray();
        while (answer.size() < length && socket->waitForReadyRead(10'000))
            answer += socket->readAll();
        EXPECT_TRUE(answer.contains("error")) << answer.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FunctionBodyTest,
                         ::testing::Values(qsizetype(60 * 1024), qsizetype(64 * 1024 + 1), qsizetype(300 * 1024),
                                           qsizetype(1024 * 1024)),
                         [](const ::testing::TestParamInfo<qsizetype>& param) {
                             return std::to_string(param.param) + "Bytes";
                         });
