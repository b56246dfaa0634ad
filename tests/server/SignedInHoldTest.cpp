// What a signed-in client makes the server hold is bounded as a stranger's
// is: the replies the WebSocket makes to its pings wait to be sent like its
// answers and count the same, and the messages it is still sending count in
// the held-bytes budget; a client past its share is let go, the log says so,
// and the server goes on serving everyone else.
#include "RawWebSocket.h"
#include "ServerFixture.h"
#include "TextFrame.h"

#include "support/ParamNames.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <vector>

using mk::server::test::RawWebSocket;
using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

class SignedInHoldTest : public ServerFixture {
protected:
    // The server on a fresh PostgreSQL database; false (the test skipped)
    // without one.
    bool startOnPostgres(const QStringList& flags)
    {
        QString why;
        auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster) {
            m_skipped = "no PostgreSQL: " + why.toStdString();
            return false;
        }
        const QString database = cluster->createDatabase(&why);
        EXPECT_FALSE(database.isEmpty()) << why.toStdString();
        startServer(database, 0, flags);
        return !database.isEmpty();
    }

    // `count` raw WebSockets signed in as `uid`, each from an address of
    // its own when asked; none on failure.
    std::vector<std::unique_ptr<RawWebSocket>> signedIn(int count, const QString& uid, bool manyAddresses = false)
    {
        const std::string token = signIn(uid).toStdString();
        std::vector<std::unique_ptr<RawWebSocket>> sockets;
        for (int i = 0; i < count; ++i) {
            auto raw = std::make_unique<RawWebSocket>();
            const QString from = manyAddresses ? QStringLiteral("127.0.0.%1").arg(10 + i) : QString();
            if (!raw->open(m_server->webSocketUrl(), {}, from))
                return {};
            raw->sendText({{"op", "auth"}, {"id", 1}, {"idToken", token}});
            if (!raw->waitForAnswer(1, 10'000))
                return {};
            sockets.push_back(std::move(raw));
        }
        return sockets;
    }

    std::string m_skipped;
};

// Sends `frame` again and again on every socket and reads nothing, until
// each is let go or has sent `cap` bytes: the bytes each sent. `peakMiB`
// is the most the server held meanwhile.
std::vector<qint64> sendUnread(const std::vector<std::unique_ptr<RawWebSocket>>& sockets, const QByteArray& frame,
                               qint64 cap, mk::server::testkit::ServerProcess& server, double* peakMiB)
{
    QByteArray batch;
    while (batch.size() < 64 * 1024)
        batch += frame;
    for (const auto& raw : sockets) {
        // Nothing the server sends is taken off the network.
        raw->socket().setReadBufferSize(1);
    }
    std::vector<qint64> sent(sockets.size(), 0);
    // Only against a hang of the test itself.
    QDeadlineTimer safety(300'000);
    int rounds = 0;
    for (bool sending = true; sending && !safety.hasExpired();) {
        sending = false;
        for (size_t i = 0; i < sockets.size(); ++i) {
            QTcpSocket& socket = sockets[i]->socket();
            if (socket.state() != QAbstractSocket::ConnectedState || sent[i] >= cap)
                continue;
            sending = true;
            if (socket.bytesToWrite() < 4 * batch.size()) {
                socket.write(batch);
                sent[i] += batch.size();
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (++rounds % 64 == 0)
            *peakMiB = std::max(*peakMiB, server.residentMiB());
    }
    return sent;
}

struct PingFlood {
    QString name;
    int sockets = 1;
    int payloadBytes = 125;
    QStringList flags;
    // No socket sends this much before it is let go.
    qint64 cap = 96 * 1024 * 1024;
};

void PrintTo(const PingFlood& flood, std::ostream* os)
{
    *os << flood.name.toStdString();
}

const PingFlood pingFloods[] = {
    {"one socket, largest pings", 1, 125, {}},
    {"one socket, empty pings", 1, 0, {}, 160 * 1024 * 1024},
    {"many sockets of one account under a small send budget", 12, 125, {"--max-queued-mb", "4"}, 48 * 1024 * 1024},
};

class PingFloodTest : public SignedInHoldTest, public ::testing::WithParamInterface<PingFlood> {};

} // namespace

TEST_P(PingFloodTest, AClientThatPingsAndNeverReadsIsLetGo)
{
    const PingFlood& shape = GetParam();
    if (!startOnPostgres(shape.flags))
        GTEST_SKIP() << m_skipped;
    auto bystander = connectAs("carol");
    ASSERT_TRUE(bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}}));
    const auto sockets = signedIn(shape.sockets, QStringLiteral("alice"));
    ASSERT_EQ(int(sockets.size()), shape.sockets);

    const double idle = m_server->residentMiB();
    double peak = idle;
    const std::vector<qint64> sent = sendUnread(
        sockets, RawWebSocket::encode(0x89, QByteArray(shape.payloadBytes, 'p')), shape.cap, *m_server, &peak);
    for (size_t i = 0; i < sockets.size(); ++i) {
        EXPECT_EQ(sockets[i]->socket().state(), QAbstractSocket::UnconnectedState)
            << "socket " << i << " sent " << sent[i] << " bytes of pings and was kept; the server went from " << idle
            << " to " << peak << " MiB";
    }
    EXPECT_TRUE(serverSays(QStringLiteral("let go a client"))) << m_heard.toStdString();
    // Once its unread pongs passed its share, before it could make the
    // server hold all a reader may.
    EXPECT_TRUE(serverSays(QStringLiteral("read none of the replies to"))) << m_heard.toStdString();

    // Everyone else is served as before.
    const auto answer = bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
    auto again = connectAs("alice");
    EXPECT_TRUE(again->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PingFloodTest, ::testing::ValuesIn(pingFloods),
                         [](const ::testing::TestParamInfo<PingFlood>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

namespace {

struct Unfinished {
    QString name;
    int sockets = 12;
    // Each holds this much of a message short of its end.
    qint64 bytes = 3 * 1024 * 1024;
    // In frames of 256 KiB, none the last, or in one frame short of its end.
    bool fragmented = false;
    bool manyAddresses = false;
    QStringList flags;
    // At most this many can hold theirs at once.
    int fit = 2;
};

void PrintTo(const Unfinished& shape, std::ostream* os)
{
    *os << shape.name.toStdString();
}

const Unfinished unfinishedShapes[] = {
    {"one frame each, from one address", 12, 3 * 1024 * 1024, false, false, {"--max-held-mb", "64"}, 2},
    {"fragments, never the last, from one address", 12, 3 * 1024 * 1024, true, false, {"--max-held-mb", "64"}, 2},
    {"one frame each, from many addresses", 12, 3 * 1024 * 1024, false, true, {"--max-held-mb", "10"}, 3},
    {"fragments from many addresses", 12, 3 * 1024 * 1024, true, true, {"--max-held-mb", "10"}, 3},
};

class UnfinishedMessageTest : public SignedInHoldTest, public ::testing::WithParamInterface<Unfinished> {};

// The frames of a text message of `bytes`, all but its last byte.
QByteArray unfinishedMessage(qint64 bytes, bool fragmented)
{
    if (!fragmented) {
        const QByteArray frame = RawWebSocket::encode(0x81, QByteArray(bytes, ' '));
        return frame.left(frame.size() - 1);
    }
    constexpr qint64 kFragment = 256 * 1024;
    QByteArray frames;
    for (qint64 at = 0; at < bytes; at += kFragment)
        frames += RawWebSocket::encode(at == 0 ? 0x01 : 0x00, QByteArray(std::min(kFragment, bytes - at), ' '));
    return frames;
}

} // namespace

TEST_P(UnfinishedMessageTest, CountInTheHeldBudgetAndAClientPastItIsLetGo)
{
    const Unfinished& shape = GetParam();
    if (!startOnPostgres(shape.flags))
        GTEST_SKIP() << m_skipped;
    auto bystander = connectAs("carol");
    ASSERT_TRUE(bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}}));
    auto sockets = signedIn(shape.sockets, QStringLiteral("alice"), shape.manyAddresses);
    ASSERT_EQ(int(sockets.size()), shape.sockets);

    const double idle = m_server->residentMiB();
    for (const auto& raw : sockets) {
        raw->socket().write(unfinishedMessage(shape.bytes, shape.fragmented));
        raw->socket().flush();
    }
    const auto stillOpen = [&] {
        int open = 0;
        for (const auto& raw : sockets) {
            raw->socket().waitForBytesWritten(0);
            open += raw->socket().state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return open;
    };
    const auto allTaken = [&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& raw) {
            return raw->socket().state() != QAbstractSocket::ConnectedState || raw->socket().bytesToWrite() == 0;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillOpen() <= shape.fit && allTaken(); }, 20'000))
        << stillOpen() << " of " << shape.sockets << " hold their unfinished messages; the server went from " << idle
        << " to " << m_server->residentMiB() << " MiB";
    EXPECT_TRUE(serverSays(QStringLiteral("passed the held-bytes budget"))) << m_heard.toStdString();
    EXPECT_LE(m_heard.count(QLatin1String("passed the held-bytes budget")), 5) << m_heard.toStdString();

    // Everyone else is served meanwhile; once the holders go, a large
    // message fits again.
    const auto answer = bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
    sockets.clear();
    auto writer = connectAs("alice");
    const json large = {{"op", "commit"},
                        {"writes", json::array({setWrite("mk_users/alice/t/large",
                                                         {{"text", std::string(size_t(shape.bytes), 'x')}})})}};
    EXPECT_TRUE(writer->call(large, 30'000)) << "a large message after the holders went was not answered";
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnfinishedMessageTest, ::testing::ValuesIn(unfinishedShapes),
                         [](const ::testing::TestParamInfo<Unfinished>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

// A frame counts whole from its header on: one that could not fit is let
// go before its payload is read, however slowly that comes.
TEST_F(SignedInHoldTest, AFrameTooLargeForTheBudgetIsLetGoFromItsHeader)
{
    if (!startOnPostgres({"--max-held-per-address-mb", "2"}))
        GTEST_SKIP() << m_skipped;
    auto sockets = signedIn(2, QStringLiteral("alice"));
    ASSERT_EQ(sockets.size(), 2u);
    const auto sendStart = [](RawWebSocket& raw, qint64 declared) {
        const QByteArray frame = RawWebSocket::encode(0x81, QByteArray(declared, ' '));
        raw.socket().write(frame.left(64 * 1024));
        raw.socket().flush();
    };
    // 1 MiB fits the address's 2 MiB; 3 MiB does not.
    sendStart(*sockets[0], 1024 * 1024);
    sendStart(*sockets[1], 3 * 1024 * 1024);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            sockets[1]->socket().waitForBytesWritten(0);
            return sockets[1]->socket().state() != QAbstractSocket::ConnectedState;
        },
        10'000))
        << "a frame past the budget was read on";
    EXPECT_TRUE(serverSays(QStringLiteral("passed the held-bytes budget of its address"))) << m_heard.toStdString();
    sockets[0]->socket().waitForBytesWritten(0);
    EXPECT_EQ(sockets[0]->socket().state(), QAbstractSocket::ConnectedState);
}

// A client that pings a lot and reads its pongs is never let go for it.
TEST_F(SignedInHoldTest, AClientThatReadsItsPongsMayPingAsMuchAsItLikes)
{
    if (!startOnPostgres({}))
        GTEST_SKIP() << m_skipped;
    auto sockets = signedIn(1, QStringLiteral("alice"));
    ASSERT_EQ(sockets.size(), 1u);
    QTcpSocket& socket = sockets[0]->socket();
    socket.readAll();
    const QByteArray ping = RawWebSocket::encode(0x89, QByteArray(125, 'p'));
    constexpr int kBatch = 2'000;
    QByteArray batch;
    for (int i = 0; i < kBatch; ++i)
        batch += ping;
    // Each pong: two header bytes and the payload.
    constexpr qint64 kPongs = kBatch * (2 + 125);
    // Several times a client's fair share of unsent bytes in all.
    for (int round = 0; round < 20; ++round) {
        socket.write(batch);
        qint64 read = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                read += socket.readAll().size();
                return read >= kPongs || socket.state() != QAbstractSocket::ConnectedState;
            },
            20'000));
        ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState) << "let go in round " << round;
        ASSERT_EQ(read, kPongs);
    }
    sockets[0]->sendText({{"op", "get"}, {"id", 2}, {"path", "mk_users/alice/t/1"}});
    EXPECT_TRUE(sockets[0]->waitForAnswer(2, 10'000));
}
