// A crowd of readers connects, signs in as one account and asks for a large
// document again and again, never reading what it is sent. Meanwhile an
// operator's health check, and a new client's WebSocket sign-in and first
// read, are answered about as fast as on a quiet server: none waits behind
// the crowd's connections in the kernel's backlog, behind the crowd's
// handing over on the connections thread, behind the crowd's own sign-ins'
// first large answers, nor for the room in the send budget the crowd holds.
#include "ServerFixture.h"
#include "TextFrame.h"
#include "support/ParamNames.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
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
            m_started.set_value();
            QTimer step;
            QObject::connect(&step, &QTimer::timeout, &loop, [&] {
                if (m_stop)
                    return loop.quit();
                join(batch);
            });
            step.start(kStepMs);
            loop.exec();
            return int(readers.size());
        });
        m_started.get_future().wait();
    }
    // How many it opened.
    int stop()
    {
        m_stop = true;
        return m_done.get();
    }

private:
    std::promise<void> m_started;
    std::atomic<bool> m_stop{false};
    std::future<int> m_done;
};

// The time a GET of /v1/health takes on a connection of its own, connecting
// included; -1 when it was not answered 200.
qint64 timedHealthCheck(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(20'000))
        return -1;
    socket.write("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray got;
    QDeadlineTimer deadline(20'000);
    while (!got.contains("\r\n\r\n") && !deadline.hasExpired() && socket.waitForReadyRead(1'000))
        got += socket.readAll();
    return got.startsWith("HTTP/1.1 200") ? timer.elapsed() : -1;
}

class SignInUnderCrowdTest : public ServerFixture, public ::testing::WithParamInterface<Crowd> {};

} // namespace

TEST_P(SignInUnderCrowdTest, HealthAndANewClientsSignInAreAnsweredWhileACrowdSignsInAndReads)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizer a costly answer costs several times more and unevenly";
#endif
    const Crowd crowd = GetParam();
    constexpr int kAsks = 4;
    const QString path = QStringLiteral("mk_users/alice/big/d");
    startServer({}, 0, {"--max-connections-per-address", "5000"});
    const quint16 port = quint16(m_server->baseUrl().port());
    auto alice = connectAs("alice");
    const json costly{{"op", "get"}, {"path", path.toStdString()}};
    // One costly answer alone, and a sign-in and a health check on the quiet
    // server.
    const qint64 alone = writeLargeAndTimeAGet(*alice, path);
    ASSERT_GE(alone, 0);
    const QString carolToken = signIn("carol");
    ASSERT_GE(timedHealthCheck(port), 0);

    QByteArray hello = textFrame(
        QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", signIn("alice").toStdString()}}.dump()));
    for (int i = 0; i < kAsks; ++i) {
        json ask = costly;
        ask["id"] = 2 + i;
        hello += textFrame(QByteArray::fromStdString(ask.dump()));
    }
    CrowdThread readers(crowd, port, hello);

    // While the crowd joins and signs in: health checks, and new clients
    // that sign in over a WebSocket, one after another.
    std::vector<qint64> health;
    std::vector<qint64> signIns;
    std::vector<qint64> firstReads;
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < crowd.joinOverMs + 1'500) {
        health.push_back(timedHealthCheck(port));
        QElapsedTimer timer;
        timer.start();
        mk::server::testkit::WireClient carol;
        ASSERT_TRUE(carol.open(m_server->webSocketUrl()));
        const auto answer = carol.call({{"op", "auth"}, {"idToken", carolToken.toStdString()}}, 60'000);
        if (!(answer && answer->value("ok", false))) {
            const QByteArray out = m_server->process().readAll();
            ADD_FAILURE() << (answer ? answer->dump() : "no answer") << " after " << timer.elapsed()
                          << " ms; server: " << out.right(3000).toStdString();
            break;
        }
        signIns.push_back(timer.elapsed());
        // And its first read, as an app asks once signed in.
        timer.start();
        const auto read = carol.call({{"op", "get"}, {"path", "mk_users/carol/small/d"}}, 60'000);
        if (!(read && read->value("ok", false))) {
            ADD_FAILURE() << (read ? read->dump() : "no answer") << " to a first read after " << timer.elapsed()
                          << " ms";
            break;
        }
        firstReads.push_back(timer.elapsed());
    }
    const int opened = readers.stop();
    std::string all = "health checks (ms):";
    for (qint64 h : health)
        all += " " + std::to_string(h);
    all += "; sign-ins (ms):";
    for (qint64 s : signIns)
        all += " " + std::to_string(s);
    all += "; first reads (ms):";
    for (qint64 r : firstReads)
        all += " " + std::to_string(r);
    EXPECT_EQ(opened, crowd.readers);
    ASSERT_FALSE(firstReads.empty()) << crowd.what << ": " << all;
    // Not answered, or after a dropped connection's retry a second later.
    EXPECT_GT(*std::min_element(health.begin(), health.end()), -1) << crowd.what << ": " << all;
    EXPECT_LT(*std::max_element(health.begin(), health.end()), 1'000) << crowd.what << ": " << all;
    // A few costly answers' time each (the crowd's sign-ins ahead of it
    // among them, and on a busy machine what else runs), whatever the crowd
    // signing in before it asks: one after another, the crowd's first
    // answers take about as long as all its readers.
    const qint64 bound = std::max<qint64>(20 * alone, 1'000);
    EXPECT_LT(*std::max_element(signIns.begin(), signIns.end()), bound)
        << crowd.what << "; one costly answer alone: " << alone << " ms; " << all;
    EXPECT_LT(*std::max_element(firstReads.begin(), firstReads.end()), bound)
        << crowd.what << "; one costly answer alone: " << alone << " ms; " << all;
}

INSTANTIATE_TEST_SUITE_P(Crowds, SignInUnderCrowdTest,
                         ::testing::Values(Crowd{"many at once from many addresses", 600, 40, 0},
                                           Crowd{"many at once from one address", 600, 1, 0},
                                           Crowd{"many joining over two seconds", 600, 40, 2'000},
                                           Crowd{"a few at once", 60, 4, 0}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });
