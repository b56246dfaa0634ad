// A crowd of readers connects, signs in as one account and asks for a large
// document again and again, never reading what it is sent. Meanwhile an
// operator's health check, and a new client's WebSocket sign-in and first
// read, are answered, round after round while the crowd joins and after it
// has: none is refused, dropped or left waiting behind the crowd.
//
// How long they take beside the crowd is a speed, the machine's as much as
// the server's: bench_server measures it (BM_SignInUnderCrowd) and reports
// it with the machine's load; this test decides nothing by the clock.
#include "ServerFixture.h"
#include "TextFrame.h"
#include "support/ParamNames.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>

using mk::server::test::ServerFixture;
using mk::server::test::textFrame;
using json = nlohmann::json;

namespace {

const QByteArray kUpgrade = "GET /v1/docdb HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

struct Crowd {
    const char* what;
    int readers;
    int addresses;
    // Over how long they join; 0 for all at once.
    int joinOverMs;
};

// Opens the crowd on a thread of its own, so what it is sent costs the
// test's side nothing: each reader upgrades, sends `hello` (its sign-in and
// its asks) once the upgrade is answered, and from then on reads nothing.
class CrowdThread {
public:
    CrowdThread(const Crowd& crowd, quint16 port, QByteArray hello)
    {
        m_done = std::async(std::launch::async, [this, crowd, port, hello = std::move(hello)] {
            std::vector<std::unique_ptr<QTcpSocket>> readers;
            QEventLoop loop;
            const auto join = [&](int count) {
                for (int i = 0; i < count && int(readers.size()) < crowd.readers; ++i) {
                    auto reader = std::make_unique<QTcpSocket>();
                    reader->bind(
                        QHostAddress(QStringLiteral("127.0.2.%1").arg(1 + int(readers.size()) % crowd.addresses)));
                    QTcpSocket* raw = reader.get();
                    QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(kUpgrade); });
                    auto sent = std::make_shared<bool>(false);
                    QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, sent, &hello] {
                        if (*sent || !raw->peek(4096).contains("\r\n\r\n"))
                            return;
                        *sent = true;
                        raw->write(hello);
                        // From here on it takes in nothing: the rest waits.
                        raw->setReadBufferSize(4 * 1024);
                    });
                    reader->connectToHost(QStringLiteral("127.0.0.1"), port);
                    readers.push_back(std::move(reader));
                }
            };
            constexpr int kStepMs = 20;
            const int batch = crowd.joinOverMs > 0 ? std::max(1, crowd.readers * kStepMs / crowd.joinOverMs)
                                                   : crowd.readers;
            join(batch);
            m_joined = int(readers.size());
            m_started.set_value();
            QTimer step;
            QObject::connect(&step, &QTimer::timeout, &loop, [&] {
                if (m_stop)
                    return loop.quit();
                join(batch);
                m_joined = int(readers.size());
            });
            step.start(kStepMs);
            loop.exec();
            return int(readers.size());
        });
        m_started.get_future().wait();
    }
    // How many it has opened so far.
    int joined() const { return m_joined; }
    // How many it opened.
    int stop()
    {
        m_stop = true;
        return m_done.get();
    }

private:
    std::promise<void> m_started;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_joined{0};
    std::future<int> m_done;
};

// Long enough that only a server that stopped answering misses it, and
// short beside how long the crowd may hold the budget before it is let go.
constexpr int kHangMs = 60'000;

// Whether a GET of /v1/health on a connection of its own is answered 200.
bool healthAnswered(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kHangMs))
        return false;
    socket.write("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray got;
    QDeadlineTimer deadline(kHangMs);
    while (!got.contains("\r\n\r\n") && !deadline.hasExpired() && socket.waitForReadyRead(1'000))
        got += socket.readAll();
    return got.startsWith("HTTP/1.1 200");
}

MK_PRINT_ROW_AS(Crowd, what)

class SignInUnderCrowdTest : public ServerFixture, public ::testing::WithParamInterface<Crowd> {};

} // namespace

TEST_P(SignInUnderCrowdTest, HealthAndANewClientsSignInAreAnsweredWhileACrowdSignsInAndReads)
{
    const Crowd crowd = GetParam();
    constexpr int kAsks = 4;
    // Rounds of a health check, a sign-in and a first read once the whole
    // crowd has joined.
    constexpr int kRoundsAfterJoining = 3;
    const QString path = QStringLiteral("mk_users/alice/big/d");
    startServer({}, 0, {"--max-connections-per-address", "5000"});
    const quint16 port = quint16(m_server->baseUrl().port());
    auto alice = connectAs("alice");
    const json costly{{"op", "get"}, {"path", path.toStdString()}};
    ASSERT_GE(writeLargeAndTimeAGet(*alice, path), 0);
    const QString carolToken = signIn("carol");
    ASSERT_TRUE(healthAnswered(port));

    QByteArray hello = textFrame(
        QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", signIn("alice").toStdString()}}.dump()));
    for (int i = 0; i < kAsks; ++i) {
        json ask = costly;
        ask["id"] = 2 + i;
        hello += textFrame(QByteArray::fromStdString(ask.dump()));
    }
    CrowdThread readers(crowd, port, hello);

    // While the crowd joins and signs in, and after: health checks, and new
    // clients that sign in over a WebSocket, one after another.
    int rounds = 0;
    for (int after = 0; after < kRoundsAfterJoining; ++rounds) {
        if (readers.joined() == crowd.readers)
            ++after;
        SCOPED_TRACE("round " + std::to_string(rounds) + ", " + std::to_string(readers.joined()) + " joined");
        EXPECT_TRUE(healthAnswered(port)) << crowd.what << ": a health check was not answered";
        mk::server::testkit::WireClient carol;
        ASSERT_TRUE(carol.open(m_server->webSocketUrl()));
        const auto answer = carol.call({{"op", "auth"}, {"idToken", carolToken.toStdString()}}, kHangMs);
        if (!(answer && answer->value("ok", false))) {
            const QByteArray out = m_server->process().readAll();
            ADD_FAILURE() << crowd.what << ": " << (answer ? answer->dump() : "no answer")
                          << "; server: " << out.right(3000).toStdString();
            break;
        }
        // And its first read, as an app asks once signed in.
        const auto read = carol.call({{"op", "get"}, {"path", "mk_users/carol/small/d"}}, kHangMs);
        if (!(read && read->value("ok", false))) {
            ADD_FAILURE() << crowd.what << ": " << (read ? read->dump() : "no answer") << " to a first read";
            break;
        }
    }
    EXPECT_EQ(readers.stop(), crowd.readers);
    EXPECT_GE(rounds, kRoundsAfterJoining);
}

INSTANTIATE_TEST_SUITE_P(Crowds, SignInUnderCrowdTest,
                         ::testing::Values(Crowd{"many at once from many addresses", 600, 40, 0},
                                           Crowd{"many at once from one address", 600, 1, 0},
                                           Crowd{"many joining over two seconds", 600, 40, 2'000},
                                           Crowd{"a few at once", 60, 4, 0}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });
