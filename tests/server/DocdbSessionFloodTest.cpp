// A client that sends far more than it waits for: its requests take their
// turn with everyone else's, and past what may wait it is let go.
#include "SessionFixture.h"

#include <QTcpSocket>
#include <QTest>

using json = nlohmann::json;

namespace {

class DocdbSessionFloodTest : public mk::server::test::SessionFixture {};

} // namespace

TEST_F(DocdbSessionFloodTest, AnotherClientsRequestIsHandledWhileAFloodIsStillWaiting)
{
    auto flooder = connectAs("alice");
    auto other = connectAs("alice");
    constexpr int flood = 400;
    for (int i = 0; i < flood; ++i)
        flooder->send({{"op", "get"}, {"path", "mk_users/alice/t/marker"}});
    flooder->socket().flush();
    const qint64 write = other->send(
        {{"op", "commit"},
         {"writes", json::array({{{"kind", "set"}, {"path", "mk_users/alice/t/marker"}, {"data", json::object()}}})}});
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

// A client that has not signed in may make the server hold only its budget
// for strangers, whether its bytes are in a message being sent or in whole
// messages waiting behind a busy engine, and however the same total is cut
// up; a signed-in client's app may still send its listeners ahead of its
// token's answer.
TEST_F(DocdbSessionFloodTest, WholeMessagesOfAStrangerCountInItsBudgetWhereverTheyWait)
{
    constexpr qint64 kBudget = 256 * 1024;
    qint64 most = 0;
    m_limits.holdBeforeSignIn = [&](qint64 bytes) {
        if (bytes > kBudget)
            return false;
        most = std::max(most, bytes);
        return true;
    };
    auto alice = connectAs("alice");
    // A get of Alice's that waits on the database (checked by the caller):
    // its id.
    const auto stallTheEngine = [&] {
        m_storage->stallReadsIn(QStringLiteral("mk_users/alice/stall"));
        const qint64 id = alice->send({{"op", "get"}, {"path", "mk_users/alice/stall/1"}});
        alice->socket().flush();
        [[maybe_unused]] const bool waits = QTest::qWaitFor([&] { return m_storage->stalled() == 1; }, 5'000);
        return id;
    };
    struct Cut {
        int messages;
        int bytes;
    };
    // About 900 KB each: few large messages, many small ones, many tiny ones.
    for (const Cut cut : {Cut{60, 15'000}, Cut{600, 1'500}, Cut{9'000, 10}}) {
        SCOPED_TRACE(testing::Message() << cut.messages << " messages of " << cut.bytes << " bytes");
        // The engine's thread waits on the database meanwhile, so nothing
        // the stranger sends is taken off its queue.
        const qint64 stalled = stallTheEngine();
        ASSERT_TRUE(m_storage->stalled() == 1);
        mk::server::testkit::WireClient stranger;
        ASSERT_TRUE(stranger.open(m_server.serverUrl()));
        const QString message = QString(cut.bytes, QLatin1Char(' '));
        for (int i = 0; i < cut.messages; ++i)
            stranger.sendRaw(message);
        stranger.socket().flush();
        EXPECT_TRUE(stranger.waitClosed(4'000)) << "a stranger held more than its budget";
        EXPECT_LE(most, kBudget);
        m_storage->release();
        ASSERT_TRUE(alice->answer(stalled));
    }

    // However many a stranger sends, no more than a few of its requests
    // wait for the engine's thread; the rest wait, counted, in its session.
    {
        const qint64 stalled = stallTheEngine();
        ASSERT_TRUE(m_storage->stalled() == 1);
        mk::server::testkit::WireClient stranger;
        ASSERT_TRUE(stranger.open(m_server.serverUrl()));
        for (int i = 0; i < 200; ++i)
            stranger.sendRaw(QStringLiteral("{}"));
        stranger.socket().flush();
        int mostWaiting = 0;
        for (int look = 0; look < 50; ++look) {
            QTest::qWait(10);
            for (const mk::server::DocdbSession* session : m_sessions)
                mostWaiting = std::max(mostWaiting, session->requestsWaitingForEngine());
        }
        EXPECT_GT(mostWaiting, 0) << "the stranger's requests never came";
        EXPECT_LE(mostWaiting, m_limits.maxWaitingBeforeSignIn);
        m_storage->release();
        ASSERT_TRUE(alice->answer(stalled));
    }

    // An app signing in sends its listeners behind its token, before the
    // token's answer: they are all answered.
    mk::server::testkit::WireClient app;
    ASSERT_TRUE(app.open(m_server.serverUrl()));
    const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(QStringLiteral("bob")));
    ASSERT_TRUE(grant.ok());
    std::vector<qint64> ids{app.send({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}})};
    for (int target = 0; target < 30; ++target)
        ids.push_back(
            app.send({{"op", "listen"}, {"target", target}, {"path", "mk_users/bob/t/" + std::to_string(target)}}));
    app.socket().flush();
    for (const qint64 id : ids) {
        const auto answer = app.answer(id);
        EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
    }
}

// A client that asks for much and does not read what it is sent has no more
// answers made for it than its fair share: its requests wait, costing the
// engine's thread nothing, until it reads; then all are answered.
TEST_F(DocdbSessionFloodTest, NoMoreAnswersAreMadeForAReaderThatDoesNotRead)
{
    m_limits.fairShareBytes = 256 * 1024;
    m_limits.maxPendingBytes = 256 * 1024 * 1024;
    auto alice = connectAs("alice");
    const std::string text(200 * 1024, 'x');
    const auto written = alice->call(
        {{"op", "commit"},
         {"writes", json::array({{{"kind", "set"}, {"path", "mk_users/alice/t/big"}, {"data", {{"text", text}}}}})}});
    ASSERT_TRUE(written && written->value("ok", false));
    const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(QStringLiteral("alice")));
    ASSERT_TRUE(grant.ok());

    QTcpSocket reader;
    // A small window, so what it does not read waits in the server.
    reader.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    reader.setReadBufferSize(64 * 1024);
    reader.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    ASSERT_TRUE(reader.waitForConnected(5'000));
    reader.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.peek(12).startsWith("HTTP/1.1 101"); }, 5'000));
    const auto frame = [](const json& message) {
        const QByteArray payload = QByteArray::fromStdString(message.dump());
        QByteArray f("\x81", 1);
        f += char(0x80 | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xff);
        return f + QByteArray(4, '\0') + payload;
    };
    const auto padded = [](json message) {
        // Long enough for the two-byte length every frame here uses.
        message["pad"] = std::string(200, ' ');
        return message;
    };
    reader.write(frame(padded({{"op", "auth"}, {"id", 0}, {"idToken", grant->idToken.toStdString()}})));
    constexpr int kGets = 200;
    const int loadsBefore = m_storage->loads();
    for (int i = 1; i <= kGets; ++i)
        reader.write(frame(padded({{"op", "get"}, {"id", i}, {"path", "mk_users/alice/t/big"}})));
    reader.flush();
    // Given time to answer them all, it answers only as many as fit.
    QTest::qWait(1'500);
    EXPECT_LT(m_storage->loads() - loadsBefore, kGets / 2) << "answers were made for a reader that does not read";

    // Once it reads, every request is answered.
    qint64 read = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read += reader.readAll().size();
            return read >= qint64(kGets) * qint64(text.size());
        },
        30'000))
        << read;
    EXPECT_EQ(m_storage->loads() - loadsBefore, kGets);
}
