// Memory a client can make the server hold is bounded in all, not only per
// request: bodies still arriving, messages of WebSockets that have not
// signed in, and answers a client reads only just fast enough to keep
// them moving.
#include "ServerFixture.h"
#include "TextFrame.h"

#include "server/MemoryGiveBack.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <future>
#include <string>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

using mk::server::test::textFrame;

const QByteArray kUpgrade = "GET /v1/docdb HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A connection from `from` (any 127.0.0.x: each is an address of its own).
std::unique_ptr<QTcpSocket> connectFrom(const QUrl& base, const QString& from = QStringLiteral("127.0.0.1"))
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(from)))
        return nullptr;
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(base.port()));
    if (!socket->waitForConnected(10'000))
        return nullptr;
    return socket;
}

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

// The count of sessions the server gives (in its connection log) as the next
// client connects; -1 when it does not tell.
int sessionsKeptOnConnect(mk::server::testkit::ServerProcess& server)
{
    auto s = connectFrom(server.baseUrl());
    if (!s)
        return -1;
    s->write(kUpgrade);
    if (!answerHead(*s).startsWith("HTTP/1.1 101"))
        return -1;
    static const QRegularExpression counted(QStringLiteral("client connected from .* sessions: (\\d+)\\n"));
    QString log;
    QRegularExpressionMatch last;
    const bool told = QTest::qWaitFor(
        [&] {
            log += QString::fromUtf8(server.process().readAll());
            for (auto it = counted.globalMatch(log); it.hasNext();)
                last = it.next();
            return last.hasMatch();
        },
        10'000);
    return told ? last.captured(1).toInt() : -1;
}

bool closedWithin(QTcpSocket& socket, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

// An upload of `bytes` to a function, all but its last byte sent.
QByteArray heldUpload(qint64 bytes)
{
    return "POST /v1/functions/addMember HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(bytes) + "\r\n\r\n" + QByteArray(bytes - 1, ' ');
}

// Holds what the server took past its next look at its memory, as a crowd
// that stays a few seconds does, then lets `letGo` end it: what the server
// held over `idle` is back with the system within a few looks.
void expectHandedBackOnceItGoes(mk::server::testkit::ServerProcess& server, double idle, double held,
                                const std::function<void()>& letGo, const std::string& what)
{
    QTest::qWait(mk::server::MemoryGiveBack::kIntervalMs + 500);
    held = std::max(held, server.residentMiB());
    letGo();
    double after = held;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            after = server.residentMiB();
            return after <= idle + (held - idle) / 4;
        },
        3 * mk::server::MemoryGiveBack::kIntervalMs))
        << what << ": idle " << idle << " MiB, with it " << held << " MiB, after it " << after << " MiB";
}

class ServerBudgetTest : public ServerFixture {};

} // namespace

TEST_F(ServerBudgetTest, BodiesHeldOpenAreRefusedPastTheBudgetOfTheirAddressAndOfAll)
{
    startServer({}, 0, {"--max-held-per-address-mb", "2", "--max-held-mb", "3"});
    constexpr qint64 upload = 900 * 1024;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto hold = [&](const QString& from) {
        held.push_back(connectFrom(m_server->baseUrl(), from));
        if (!held.back())
            return QByteArray("no connection");
        held.back()->write(heldUpload(upload));
        held.back()->flush();
        // Taken (nothing comes back) or refused at once.
        held.back()->waitForReadyRead(500);
        return held.back()->readAll();
    };
    // Two from one address fit its budget; the third is refused without
    // being read.
    EXPECT_EQ(hold("127.0.0.1"), QByteArray());
    EXPECT_EQ(hold("127.0.0.1"), QByteArray());
    EXPECT_TRUE(hold("127.0.0.1").startsWith("HTTP/1.1 503"));
    // Another address has its own, until all of them together are full.
    EXPECT_EQ(hold("127.0.0.2"), QByteArray());
    EXPECT_TRUE(hold("127.0.0.3").startsWith("HTTP/1.1 503"));

    // Once the uploads go, the budget is free again; small requests were
    // never held up.
    auto [status, body] = post("/v1/auth/signIn", {{"customToken", 1}});
    EXPECT_EQ(status, 400) << body.dump();
    held.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hold("127.0.0.3").isEmpty(); }, 10'000));
}

TEST_F(ServerBudgetTest, MessagesBeforeSignInAndRequestBodiesShareOneBudget)
{
    startServer({}, 0, {"--max-held-per-address-mb", "1", "--sign-in-timeout", "120"});
    // Each sends all but the last byte of a message a sign-in may send.
    constexpr int kMessage = 15'000;
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 80; ++i) {
        auto s = connectFrom(m_server->baseUrl());
        ASSERT_TRUE(s);
        s->write(kUpgrade);
        ASSERT_TRUE(answerHead(*s).startsWith("HTTP/1.1 101"));
        const QByteArray frame = textFrame(QByteArray(kMessage, ' '));
        s->write(frame.left(frame.size() - 1));
        s->flush();
        strangers.push_back(std::move(s));
    }
    const auto stillOpen = [&] {
        int open = 0;
        for (auto& s : strangers) {
            s->waitForReadyRead(0);
            open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return open;
    };
    // The address's MiB holds no more than 69 of them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillOpen() <= 70; }, 10'000)) << stillOpen() << " still open";
    EXPECT_GE(stillOpen(), 60);
    // The operator hears of it, a few times and not once for each.
    EXPECT_TRUE(serverSays(QStringLiteral("passed the held-bytes budget of its address"))) << m_heard.toStdString();
    EXPECT_LE(m_heard.count(QLatin1String("passed the held-bytes budget")), 5) << m_heard.toStdString();

    // What they hold leaves no room for an upload from their address; one
    // from another address is taken.
    const auto upload = [&](const QString& from) {
        auto s = connectFrom(m_server->baseUrl(), from);
        if (!s)
            return QByteArray("no connection");
        s->write(heldUpload(100 * 1024));
        s->flush();
        s->waitForReadyRead(500);
        return s->readAll();
    };
    EXPECT_TRUE(upload("127.0.0.1").startsWith("HTTP/1.1 503"));
    EXPECT_EQ(upload("127.0.0.2"), QByteArray());
    // Once they go, it is free again.
    strangers.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return upload("127.0.0.1").isEmpty(); }, 10'000));
}

TEST_F(ServerBudgetTest, AWebSocketThatHasNotSignedInMaySendOnlyASmallMessage)
{
    // Long enough that only the message can be what closes it.
    startServer({}, 0, {"--sign-in-timeout", "120"});
    const auto open = [&] {
        auto s = connectFrom(m_server->baseUrl());
        if (s) {
            s->write(kUpgrade);
            if (!answerHead(*s).startsWith("HTTP/1.1 101"))
                s.reset();
        }
        return s;
    };
    const json big = {{"op", "get"}, {"id", 2}, {"path", "mk_users/alice/t/" + std::string(64 * 1024, 'x')}};

    // A stranger's large message closes the connection: the server holds
    // no more of it than a sign-in needs.
    auto stranger = open();
    ASSERT_TRUE(stranger);
    stranger->write(textFrame(QByteArray::fromStdString(big.dump())));
    EXPECT_TRUE(closedWithin(*stranger, 10'000)) << "a large message before signing in was taken";

    // Signed in, the same message is answered.
    auto client = connectAs("alice");
    const auto answer = client->call({{"op", "get"}, {"path", big["path"]}});
    ASSERT_TRUE(answer) << "a signed-in client's large message went unanswered";
}

TEST_F(ServerBudgetTest, AReaderThatKeepsItsBacklogOverItsBoundIsLetGo)
{
    const QString collection = QStringLiteral("mk_users/alice/big");
    // While the server's send budget is short, a reader that stays behind
    // gives its room to the others.
    startServer({}, 0, {"--max-queued-mb", "1"});
    auto writer = connectAs("alice");
    const QString idToken = signIn("alice");
    auto slow = connectFrom(m_server->baseUrl());
    ASSERT_TRUE(slow);
    slow->write(kUpgrade);
    ASSERT_TRUE(answerHead(*slow).startsWith("HTTP/1.1 101"));
    for (const json& message :
         {json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}},
          json{{"op", "listen"}, {"id", 2}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}})
        slow->write(textFrame(QByteArray::fromStdString(message.dump())));
    slow->flush();
    // It reads, but far slower than its deliveries come: its backlog keeps
    // moving and never empties.
    slow->setReadBufferSize(16 * 1024);
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { slow->read(16 * 1024); });
    trickle.start(50);

    const std::string text(600 * 1024, 'x');
    for (int i = 0; i < 20; ++i) {
        const auto ok = writer->call(
            {{"op", "commit"},
             {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(i % 3), {{"text", text}})})}},
            60'000);
        ASSERT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow->state() == QAbstractSocket::UnconnectedState; }, 15'000))
        << "a reader that stays behind is still connected";
    // The operator hears why.
    EXPECT_TRUE(serverSays(QStringLiteral("let go a client that fell behind reading"))) << m_heard.toStdString();
    // The writer, reading what it is sent, stays.
    EXPECT_TRUE(writer->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}));
}

// A client on a slow link asking for much (a large account's first sync)
// reads steadily but far slower than the server could send: while the
// server has room, it is let finish.
TEST_F(ServerBudgetTest, AnHonestSlowReaderIsLetFinish)
{
    const QString collection = QStringLiteral("mk_users/alice/big");
    startServer();
    auto writer = connectAs("alice");
    const std::string text(900 * 1024, 'x');
    constexpr int kDocs = 12;
    for (int i = 0; i < kDocs; ++i) {
        const auto ok = writer->call(
            {{"op", "commit"},
             {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(i), {{"text", text}})})}},
            60'000);
        ASSERT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
    }
    const QString idToken = signIn("alice");
    auto slow = std::make_unique<QTcpSocket>();
    // A small window, so what waits for it waits in the server.
    slow->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    slow->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->baseUrl().port()));
    ASSERT_TRUE(slow->waitForConnected(10'000));
    slow->write(kUpgrade);
    ASSERT_TRUE(answerHead(*slow).startsWith("HTTP/1.1 101"));
    for (const json& message :
         {json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}},
          json{{"op", "query"}, {"id", 2}, {"query", {{"collection", collection.toStdString()}}}}})
        slow->write(textFrame(QByteArray::fromStdString(message.dump())));
    slow->flush();
    // About 1.3 MB a second, for several times the grace a reader gets.
    slow->setReadBufferSize(64 * 1024);
    qint64 read = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { read += slow->read(64 * 1024).size(); });
    trickle.start(50);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return read >= qint64(kDocs) * qint64(text.size()) || slow->state() != QAbstractSocket::ConnectedState; },
        60'000));
    EXPECT_GE(read, qint64(kDocs) * qint64(text.size())) << "the answer was cut off";
    EXPECT_EQ(slow->state(), QAbstractSocket::ConnectedState) << "a reader that kept reading was let go";
}

TEST_F(ServerBudgetTest, AWebSocketRefusedForItsMessageLeavesNothingBehind)
{
    // The server's connection log counts the sessions it keeps.
    qputenv("QT_LOGGING_RULES", "mk.server.debug=true");
    startServer({}, 0, {"--sign-in-timeout", "120"});
    qunsetenv("QT_LOGGING_RULES");
    const auto sessionsOnConnect = [&] { return sessionsKeptOnConnect(*m_server); };
    // The head of a message far past what a client may send before signing
    // in, then its bytes until the server lets go.
    QByteArray head("\x81\xff", 2);
    for (int shift = 56; shift >= 0; shift -= 8)
        head += char((quint64(4 * 1024 * 1024) >> shift) & 0xff);
    head += QByteArray(4, '\0');
    const auto refused = [&](bool withUpgrade) {
        auto s = connectFrom(m_server->baseUrl());
        if (!s)
            return false;
        if (withUpgrade) {
            s->write(kUpgrade + head);
        } else {
            s->write(kUpgrade);
            if (!answerHead(*s).startsWith("HTTP/1.1 101"))
                return false;
            s->write(head);
        }
        const QByteArray more(64 * 1024, ' ');
        QDeadlineTimer deadline(10'000);
        while (s->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            if (s->bytesToWrite() < more.size())
                s->write(more);
            if (!s->waitForBytesWritten(50))
                s->waitForReadyRead(0);
            if (s->isOpen())
                s->readAll();
        }
        return s->state() != QAbstractSocket::ConnectedState;
    };

    for (const bool withUpgrade : {true, false}) {
        SCOPED_TRACE(withUpgrade ? "message sent with the upgrade request" : "message sent once answered");
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(refused(withUpgrade)) << "attempt " << i << " was not let go";
        // Only the one connecting now, however many were refused before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sessionsOnConnect() == 1; }, 10'000));
    }
}

// Frames sent ahead of the handshake's answer, from an address whose budget
// is taken: the server lets each go as it takes its WebSocket, before it has
// answered a single frame, and keeps nothing of them.
TEST_F(ServerBudgetTest, AWebSocketLetGoAsItIsTakenLeavesNothingBehind)
{
    qputenv("QT_LOGGING_RULES", "mk.server.debug=true");
    startServer({}, 0, {"--sign-in-timeout", "120", "--max-held-per-address-mb", "1"});
    qunsetenv("QT_LOGGING_RULES");
    // Each holds what its socket takes at a time of a message it never
    // finishes, sent with its upgrade request: a few of them fill the
    // address's budget, and the rest are let go at once.
    const QByteArray early = kUpgrade + textFrame(QByteArray(100 * 1024, 'x')).left(96 * 1024);
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 40; ++i) {
        auto s = connectFrom(m_server->baseUrl(), QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(s) << i;
        s->write(early);
        s->flush();
        crowd.push_back(std::move(s));
    }
    int letGo = 0;
    for (auto& s : crowd)
        letGo += closedWithin(*s, 10'000) ? 1 : 0;
    EXPECT_GT(letGo, 20) << "the address's budget did not fill";
    crowd.clear();
    // Only the one connecting now, however many came and went before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessionsKeptOnConnect(*m_server) == 1; }, 10'000));
}

// What a burst of connections took is handed back to the system once they
// have gone, not kept in the server's heaps for good.
TEST_F(ServerBudgetTest, MemoryABurstOfConnectionsTookIsHandedBackAfterItGoes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#endif
    startServer();
    const double idle = m_server->residentMiB();
    constexpr int kBurst = 800;
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < kBurst; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 4)));
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->baseUrl().port()));
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(kUpgrade); });
        burst.push_back(std::move(s));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(burst.begin(), burst.end(),
                               [](const auto& s) { return s->peek(12).startsWith("HTTP/1.1 101"); });
        },
        20'000))
        << "not every connection was taken";
    expectHandedBackOnceItGoes(
        *m_server, idle, m_server->residentMiB(), [&] { burst.clear(); }, "the burst");
}

// What a few clients that stopped reading made the server hold for them
// (deliveries made and not sent, ten megabytes each) is handed back once they
// go, though their going is no fall of the connections worth a trim.
TEST_F(ServerBudgetTest, MemoryAFewReadersHeldForDeliveriesIsHandedBackAfterTheyGo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#endif
    constexpr int kReaders = 8;
    constexpr int kWrites = 30;
    const QString collection = QStringLiteral("mk_users/alice/big");
    startServer();
    auto alice = connectAs("alice");
    const QString idToken = signIn("alice");
    const QByteArray hello =
        textFrame(
            QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}}.dump())) +
        textFrame(QByteArray::fromStdString(
            json{{"op", "listen"}, {"id", 2}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}
                .dump()));
    const std::string text(400 * 1024, 'x');
    const double idle = m_server->residentMiB();
    // Twice: where in the heaps the deliveries landed differs from run to
    // run, and memory freed at the top of a heap goes back by itself.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < kReaders; ++i) {
            auto reader = connectFrom(m_server->baseUrl(), QStringLiteral("127.0.1.%1").arg(1 + i));
            ASSERT_TRUE(reader) << i;
            reader->write(kUpgrade);
            ASSERT_TRUE(answerHead(*reader).startsWith("HTTP/1.1 101")) << i;
            // It takes in its listener's answer and nothing more: the rest
            // waits at the server.
            reader->setReadBufferSize(4 * 1024);
            reader->write(hello);
            readers.push_back(std::move(reader));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(readers.begin(), readers.end(),
                                   [](const auto& r) { return r->peek(4096).contains("\"id\":2"); });
            },
            20'000))
            << "not every reader listens";
        // Under the size the heaps map on their own, so each delivery lives
        // in the heaps as a crowd's answers do.
        for (int i = 0; i < kWrites; ++i) {
            const auto written = alice->call(
                {{"op", "commit"},
                 {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(i % 5), {{"text", text}})})}},
                60'000);
            ASSERT_TRUE(written && written->value("ok", false)) << (written ? written->dump() : "no answer");
        }
        const double expected = kReaders * kWrites * 0.4;
        double held = idle;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                held = m_server->residentMiB();
                return held >= idle + expected / 2;
            },
            30'000))
            << "idle " << idle << " MiB, with the readers " << held << " MiB";
        expectHandedBackOnceItGoes(
            *m_server, idle, held, [&] { readers.clear(); }, "the readers, round " + std::to_string(round));
    }
}

// Many signed-in readers each ask for a large document again and again and
// never read what they are sent. Another client's cheap gets are answered,
// one after another, all the while: the readers' answers are encoded and
// sent away from where requests are handled, and a reader whose answers
// wait unread gets no more made for it. How long each waits beside the
// crowd is bench_server's to measure (BM_CheapGetBesideReadersThatNeverRead).
TEST_F(ServerBudgetTest, AnotherClientsGetsAreAnsweredWhileReadersNeverRead)
{
    constexpr int kReaders = 128;
    constexpr int kAsks = 20;
    const QString path = QStringLiteral("mk_users/alice/big/d");
    startServer();
    auto alice = connectAs("alice");
    const json costly{{"op", "get"}, {"path", path.toStdString()}};
    ASSERT_GE(writeLargeAndTimeAGet(*alice, path), 0);
    auto carol = connectAs("carol");
    const QString idToken = signIn("alice");

    QByteArray asks = textFrame(
        QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}}.dump()));
    for (int i = 0; i < kAsks; ++i) {
        json ask = costly;
        ask["id"] = 2 + i;
        asks += textFrame(QByteArray::fromStdString(ask.dump()));
    }
    // The readers live on a thread of their own, so what they are sent
    // costs carol's side of the test nothing.
    std::promise<void> asked;
    std::promise<void> done;
    auto crowd = std::async(std::launch::async, [&, port = quint16(m_server->baseUrl().port())] {
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < kReaders; ++i) {
            auto reader = std::make_unique<QTcpSocket>();
            reader->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i)));
            reader->connectToHost(QStringLiteral("127.0.0.1"), port);
            if (!reader->waitForConnected(10'000))
                break;
            reader->write(kUpgrade);
            if (!answerHead(*reader).startsWith("HTTP/1.1 101"))
                break;
            // From here on it takes in nothing: the rest waits.
            reader->setReadBufferSize(4 * 1024);
            readers.push_back(std::move(reader));
        }
        for (auto& reader : readers)
            reader->write(asks);
        for (auto& reader : readers)
            reader->waitForBytesWritten(10'000);
        const int ready = int(readers.size());
        asked.set_value();
        done.get_future().wait();
        return ready;
    });
    asked.get_future().wait();

    // Every get answered, none of them refused or dropped; a hang is the
    // only failure the time-out tells.
    for (int i = 0; i < 40; ++i) {
        const auto answer = carol->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}}, 60'000);
        ASSERT_TRUE(answer && answer->value("ok", false)) << "get " << i << ": " << (answer ? answer->dump() : "none");
    }
    done.set_value();
    EXPECT_EQ(crowd.get(), kReaders);
}
