// The engine's work runs off the thread that reads the sockets: while the
// database is slow to answer, connections are still taken and their frames
// checked; a connection that goes while its request runs leaves nothing
// behind; and each client hears its answers and deliveries in the order the
// engine made them.
#include "SessionFixture.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

using json = nlohmann::json;

namespace {

class DocdbSessionThreadTest : public mk::server::test::SessionFixture {
protected:
    static json setWrite(const QString& path, int v)
    {
        return {{"kind", "set"}, {"path", path.toStdString()}, {"data", {{"v", {{"i", v}}}}}};
    }
    static int valueIn(const json& doc)
    {
        return doc.value("data", json::object()).value("v", json::object()).value("i", 0);
    }

    // A get in `collection` sent by `client` (under *id), held in the
    // database until release().
    void stallAGet(mk::server::testkit::WireClient& client, const QString& collection, qint64* id = nullptr)
    {
        m_storage->stallReadsIn(collection);
        const qint64 sent = client.send({{"op", "get"}, {"path", (collection + "/1").toStdString()}});
        if (id)
            *id = sent;
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_storage->stalled() == 1; }, 10'000))
            << "the read never reached the database while this thread went on";
    }
};

} // namespace

TEST_F(DocdbSessionThreadTest, ConnectionsAreTakenAndCheckedWhileTheEngineWaitsOnTheDatabase)
{
    auto alice = connectAs("alice");
    qint64 stalled = 0;
    ASSERT_NO_FATAL_FAILURE(stallAGet(*alice, "mk_users/alice/t", &stalled));

    // The handshake and the frame checks are this thread's: both done while
    // the read still waits.
    mk::server::testkit::WireClient newcomer;
    ASSERT_TRUE(newcomer.open(m_server.serverUrl(), 3'000));
    mk::server::testkit::WireClient rude;
    ASSERT_TRUE(rude.open(m_server.serverUrl(), 3'000));
    rude.sendBinary("not text");
    ASSERT_TRUE(rude.waitClosed(3'000));
    EXPECT_EQ(rude.socket().closeCode(), QWebSocketProtocol::CloseCodeDatatypeNotSupported);
    EXPECT_EQ(m_storage->stalled(), 1);

    const qint64 asked = newcomer.send({{"op", "get"}, {"path", "mk_users/bob/t/1"}});
    m_storage->release();
    const auto held = alice->answer(stalled, 10'000);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->value("ok", false)) << held->dump();
    EXPECT_TRUE(newcomer.answer(asked, 10'000)) << "the newcomer's request, once the database answered";
}

TEST_F(DocdbSessionThreadTest, AConnectionThatGoesWhileItsRequestRunsLeavesTheOthersServed)
{
    auto carol = connectAs("carol");
    auto mallory = connectAs("mallory");
    ASSERT_NO_FATAL_FAILURE(stallAGet(*mallory, "mk_users/mallory/t"));
    // More that would run after it, a write and a listener among them.
    mallory->send({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/mallory/t/2", 1)})}});
    mallory->send({{"op", "listen"}, {"target", 1}, {"path", "mk_users/mallory/t/2"}});
    mallory->socket().abort();
    MK_TRY_COMPARE(m_sessions.size(), size_t(1));
    // Its session is gone; the request it sent still runs on the engine's
    // thread, and what it answers goes nowhere.
    EXPECT_EQ(m_storage->stalled(), 1);
    m_storage->release();

    for (int v = 1; v <= 3; ++v) {
        const auto wrote = carol->call(
            {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/carol/t/1", v)})}});
        ASSERT_TRUE(wrote && wrote->value("ok", false)) << (wrote ? wrote->dump() : "no answer");
    }
    const auto read = carol->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}});
    ASSERT_TRUE(read && read->value("ok", false));
    EXPECT_EQ(valueIn((*read)["doc"]), 3);
}

TEST_F(DocdbSessionThreadTest, EachClientHearsItsAnswersAndDeliveriesInTheOrderTheEngineMadeThem)
{
    auto alice = connectAs("alice");
    auto phone = connectAs("alice");
    const QString path = "mk_users/alice/t/1";
    for (auto* client : {alice.get(), phone.get()}) {
        const auto listening = client->call({{"op", "listen"}, {"target", 1}, {"path", path.toStdString()}});
        ASSERT_TRUE(listening && listening->value("ok", false));
    }
    // All at once: each write, then a read that must see it.
    constexpr int rounds = 60;
    std::vector<qint64> commits, gets;
    for (int v = 1; v <= rounds; ++v) {
        commits.push_back(alice->send({{"op", "commit"}, {"writes", json::array({setWrite(path, v)})}}));
        gets.push_back(alice->send({{"op", "get"}, {"path", path.toStdString()}}));
    }
    ASSERT_TRUE(alice->answer(commits.back(), 30'000));
    ASSERT_TRUE(alice->answer(gets.back(), 30'000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !phone->deliveries(1).empty() && valueIn(phone->deliveries(1).back()["doc"]) == rounds; },
        10'000));

    // Walking alice's messages as they came: each read sees the write sent
    // just before it, reads come in the order sent, a write is answered
    // only after her listener heard it, and what she hears never goes back.
    std::map<qint64, int> round;
    for (int i = 0; i < rounds; ++i) {
        round[commits[size_t(i)]] = i + 1;
        round[gets[size_t(i)]] = i + 1;
    }
    int heard = 0;
    int lastGet = 0;
    std::set<qint64> answered;
    for (const json& m : alice->received()) {
        if (m.value("op", "") == "snapshot") {
            const int v = valueIn(m["doc"]);
            EXPECT_GE(v, heard) << m.dump();
            heard = v;
            continue;
        }
        const qint64 id = m.value("id", qint64(0));
        if (!round.contains(id))
            continue;
        EXPECT_TRUE(answered.insert(id).second) << "answered twice: " << m.dump();
        EXPECT_TRUE(m.value("ok", false)) << m.dump();
        const int r = round[id];
        if (m.contains("doc")) {
            EXPECT_EQ(valueIn(m["doc"]), r);
            EXPECT_EQ(r, lastGet + 1) << "reads answered out of order";
            lastGet = r;
        } else {
            EXPECT_GE(heard, r) << "write " << r << " answered before its listener heard it";
        }
    }
    EXPECT_EQ(answered.size(), size_t(2 * rounds));
    // The other device hears the same writes, only ever forward.
    int last = 0;
    for (const json& d : phone->deliveries(1)) {
        EXPECT_GE(valueIn(d["doc"]), last);
        last = valueIn(d["doc"]);
    }
}

// The server hands a session to another thread once it hears the session
// signed in; by then the bytes the sign-in held in the server's budget (kept
// on the server's thread) must have been handed back, on that thread.
TEST_F(DocdbSessionThreadTest, ASignInHandsBackWhatItHeldBeforeTheServerHearsOfIt)
{
    const QThread* serverThread = QThread::currentThread();
    bool heldReleased = false;
    bool releasedOnServerThread = false;
    m_limits.holdBeforeSignIn = [&](qint64 bytes) {
        if (bytes == 0) {
            heldReleased = true;
            releasedOnServerThread = QThread::currentThread() == serverThread;
        }
        return true;
    };
    std::optional<bool> releasedWhenHeard;
    QObject::connect(&m_server, &QWebSocketServer::newConnection, [&] {
        for (mk::server::DocdbSession* session : m_sessions)
            QObject::connect(session, &mk::server::DocdbSession::signedInChanged, session, [&](bool signedIn) {
                if (signedIn && !releasedWhenHeard)
                    releasedWhenHeard = heldReleased;
            });
    });

    auto client = connectAs("alice");
    ASSERT_TRUE(releasedWhenHeard.has_value()) << "the sign-in was not heard of";
    EXPECT_TRUE(*releasedWhenHeard) << "the server heard of the sign-in before its held bytes were handed back";
    EXPECT_TRUE(releasedOnServerThread);
}

// Once a signed-in session is served on another thread its socket is the
// session's alone: when the client goes, nothing on the connections thread
// lets the socket go behind the session's back (from there it would race
// with the session ending it on its own thread).
TEST_F(DocdbSessionThreadTest, ASessionServedElsewhereKeepsItsSocketUntilItGoesItself)
{
    QThread served;
    served.start();
    auto client = connectAs("alice");
    ASSERT_EQ(m_sessions.size(), 1u);
    mk::server::DocdbSession* session = *m_sessions.begin();
    // Let go here by this test, not by the fixture, once it has moved.
    m_sessions.clear();
    QObject::disconnect(session, &mk::server::DocdbSession::closed, nullptr, nullptr);
    const QList<QTcpSocket*> sockets = m_server.findChildren<QTcpSocket*>();
    ASSERT_EQ(sockets.size(), 1);
    QPointer<QTcpSocket> transport = sockets.front();
    session->checkFramesOn(transport, false);
    QObject heard;
    bool closed = false;
    QObject::connect(session, &mk::server::DocdbSession::closed, &heard, [&] { closed = true; });
    ASSERT_TRUE(session->moveWithSocketTo(&served));

    client->socket().abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10'000));
    // Whatever either thread was told of the disconnect has been done: the
    // served thread finished with it, then this one, then the served thread
    // took what this one sent it.
    QObject onServed;
    onServed.moveToThread(&served);
    const auto roundTrip = [&] {
        QMetaObject::invokeMethod(
            &onServed, [] {}, Qt::BlockingQueuedConnection);
    };
    roundTrip();
    QCoreApplication::processEvents();
    roundTrip();
    roundTrip();
    EXPECT_TRUE(transport) << "the socket was let go while its session still served it";

    QMetaObject::invokeMethod(
        &onServed, [session] { delete session; }, Qt::BlockingQueuedConnection);
    EXPECT_FALSE(transport) << "the session did not let its socket go with it";
    QMetaObject::invokeMethod(
        &onServed, [&] { onServed.moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    served.quit();
    served.wait();
}

// Thousands of WebSockets that never sign in may be open at once; however
// each goes, it costs the thread that took it the same few steps, and
// nothing of it stays. A socket still tied to the listening server made
// each close (and each new handshake) walk one connection per WebSocket
// open, so at thousands the thread fell seconds behind and what the clients
// that had gone left stayed held meanwhile.
TEST_F(DocdbSessionThreadTest, WebSocketsThatGoLeaveNothingAndAreNotWalkedPerClose)
{
    enum class Goes { ClientCloses, ClientAborts, ServerLetsGo, SocketCut };
    struct Shape {
        const char* name;
        Goes goes;
    };
    const Shape shapes[] = {
        {"closed by the client", Goes::ClientCloses},
        {"cut by the client", Goes::ClientAborts},
        {"let go by the server", Goes::ServerLetsGo},
        // As the gate does at a deadline, or to make room at the cap.
        {"its socket cut under it", Goes::SocketCut},
    };
    m_sessionsSeeTheirSockets = true;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<std::unique_ptr<mk::server::testkit::WireClient>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(std::make_unique<mk::server::testkit::WireClient>());
            ASSERT_TRUE(clients.back()->open(m_server.serverUrl()));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_sessions.size() == clients.size(); }, 10'000));
        for (mk::server::DocdbSession* session : m_sessions) {
            const QList<QTcpSocket*> sockets = session->findChildren<QTcpSocket*>();
            ASSERT_EQ(sockets.size(), 1) << "the session does not hold its socket";
            EXPECT_FALSE(QObject::disconnect(sockets.front(), &QAbstractSocket::disconnected, &m_server, nullptr))
                << "the socket is still tied to the listening server";
        }
        for (auto& client : clients)
            if (shape.goes == Goes::ClientCloses)
                client->socket().close();
            else if (shape.goes == Goes::ClientAborts)
                client->socket().abort();
        for (mk::server::DocdbSession* session : std::set(m_sessions))
            if (shape.goes == Goes::ServerLetsGo)
                session->closeSoon();
            else if (shape.goes == Goes::SocketCut)
                session->findChild<QTcpSocket*>()->abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_sessions.empty(); }, 10'000)) << m_sessions.size() << " left";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_server.findChildren<QTcpSocket*>().isEmpty());
    }
}
