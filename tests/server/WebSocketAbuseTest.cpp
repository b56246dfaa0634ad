// Clients that break the WebSocket protocol itself, or stop reading what
// they asked for: each is let go, and nobody else notices.
#include "RawWebSocket.h"
#include "ServerFixture.h"

#include "support/ParamNames.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using mk::server::test::RawWebSocket;
using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

struct BadFrame {
    QString name;
    QByteArray bytes; // sent as they are after the handshake
};

QByteArray masked(quint8 first, const QByteArray& payload)
{
    // A masked frame with an all-zero key: the payload stands as it is.
    return QByteArray(1, char(first)) + char(0x80 | quint8(payload.size())) + QByteArray(4, '\0') + payload;
}

const BadFrame badFrames[] = {
    {"reserved bits set", masked(0xf1, "{}")},
    {"unknown opcode", masked(0x83, "{}")},
    {"continuation without a start", masked(0x80, "{}")},
    {"fragmented control frame", masked(0x09, "ping")},
    {"length beyond any limit", QByteArray("\x81\xff\x7f\xff\xff\xff\xff\xff\xff\xff\0\0\0\0", 14)},
    {"text that is not UTF-8", masked(0x81, QByteArray("\xff\xfe{}", 4))},
};

class WebSocketAbuseTest : public ServerFixture {};

MK_PRINT_ROW_AS(BadFrame, name)

class BadFrameTest : public ServerFixture, public ::testing::WithParamInterface<BadFrame> {};

} // namespace

TEST_P(BadFrameTest, EndsTheConnectionAndHarmsNoOne)
{
    startServer();
    auto bystander = connectAs("carol");
    ASSERT_TRUE(bystander->call({{"op", "listen"}, {"target", 1}, {"query", {{"collection", "mk_users/carol/t"}}}}));

    RawWebSocket raw;
    ASSERT_TRUE(raw.open(m_server->webSocketUrl()));
    raw.sendRaw(GetParam().bytes);
    EXPECT_TRUE(raw.readUntilClosed(10'000)) << "the server kept the connection";

    const auto fine = bystander->call(
        {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/carol/t/1", {})})}});
    ASSERT_TRUE(fine && fine->value("ok", false)) << (fine ? fine->dump() : "no answer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bystander->deliveries(1).size() == 2; }, 10'000));
}

INSTANTIATE_TEST_SUITE_P(Frames, BadFrameTest, ::testing::ValuesIn(badFrames),
                         [](const ::testing::TestParamInfo<BadFrame>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

namespace {

QByteArray frame(quint8 first, const QByteArray& payload, bool masked)
{
    return RawWebSocket::encode(first, payload, masked);
}

// A client that writes where it may write, in frames that break the framing
// rules: each is closed with a protocol error, and nothing it asked is done.
struct FramingCase {
    QString name;
    // After a masked sign-in; `write` is a masked or unmasked text frame.
    std::function<QByteArray(const QByteArray& write)> frames;
    bool sentAhead = false; // sent with the upgrade request, before its answer
};

const FramingCase framingCases[] = {
    {"unmasked request", [](const QByteArray& write) { return frame(0x81, write, false); }},
    {"unmasked ping before a masked request",
     [](const QByteArray& write) { return frame(0x89, "hi", false) + frame(0x81, write, true); }},
    {"masked start with an unmasked continuation",
     [](const QByteArray& write) { return frame(0x01, write.left(10), true) + frame(0x80, write.mid(10), false); }},
    {"request sent before the handshake was answered", [](const QByteArray& write) { return frame(0x81, write, true); },
     true},
};

void PrintTo(const FramingCase& c, std::ostream* os)
{
    *os << c.name.toStdString();
}

class FramingTest : public ServerFixture, public ::testing::WithParamInterface<FramingCase> {};

} // namespace

TEST_P(FramingTest, ClosesWithAProtocolErrorAndDoesNothingAsked)
{
    startServer();
    const QByteArray write = QByteArray::fromStdString(
        json{{"op", "commit"}, {"id", 2}, {"writes", json::array({setWrite("mk_users/alice/t/1", {{"n", 1}})})}}
            .dump());
    const QByteArray hello = frame(
        0x81,
        QByteArray::fromStdString(
            json{{"op", "auth"}, {"id", 1}, {"idToken", this->signIn("alice").toStdString()}}.dump()),
        true);
    // Longer than one header byte can say, so the frames take the 16-bit length.
    ASSERT_GT(hello.size(), 126);
    RawWebSocket raw;
    if (GetParam().sentAhead) {
        ASSERT_TRUE(raw.open(m_server->webSocketUrl(), hello + GetParam().frames(write)));
    } else {
        ASSERT_TRUE(raw.open(m_server->webSocketUrl()));
        raw.sendRaw(hello);
        raw.sendRaw(GetParam().frames(write));
    }
    const auto [status, ended] = raw.closeStatus(10'000);
    EXPECT_TRUE(ended) << "the server kept the connection";
    EXPECT_EQ(status, std::optional<quint16>(1002));

    auto alice = connectAs("alice");
    const auto read = alice->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}});
    ASSERT_TRUE(read && read->value("ok", false)) << (read ? read->dump() : "no answer");
    EXPECT_FALSE((*read)["doc"].contains("data")) << read->dump();
}

INSTANTIATE_TEST_SUITE_P(Frames, FramingTest, ::testing::ValuesIn(framingCases),
                         [](const ::testing::TestParamInfo<FramingCase>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

TEST_F(WebSocketAbuseTest, MaskedFramesOfEverySizeAreTaken)
{
    // Payloads past the one-byte and the 16-bit lengths, split at odd places,
    // keep the check on the frame boundaries.
    startServer();
    RawWebSocket raw;
    ASSERT_TRUE(raw.open(m_server->webSocketUrl()));
    raw.sendText({{"op", "auth"}, {"id", 1}, {"idToken", signIn("alice").toStdString()}});
    // Only a signed-in client may send messages this large; one sent before
    // the sign-in is answered is refused as a stranger's would be.
    ASSERT_TRUE(raw.waitForAnswer(1, 10'000));
    QByteArray frames;
    for (int i = 0; i < 3; ++i) {
        const std::string text(i == 0 ? 10 : i == 1 ? 1000 : 70'000, 'x');
        const json write{
            {"op", "commit"},
            {"id", 2 + i},
            {"writes", json::array({setWrite(QStringLiteral("mk_users/alice/t/%1").arg(i), {{"text", text}})})}};
        frames += RawWebSocket::encode(0x81, QByteArray::fromStdString(write.dump()));
    }
    for (qsizetype at = 0; at < frames.size(); at += 997) {
        raw.sendRaw(frames.mid(at, 997));
        raw.socket().waitForBytesWritten(1000);
    }
    auto alice = connectAs("alice");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto read = alice->call({{"op", "get"}, {"path", "mk_users/alice/t/2"}});
            return read && (*read)["doc"].contains("data");
        },
        10'000));
    EXPECT_EQ(raw.socket().state(), QAbstractSocket::ConnectedState);
}

TEST_F(WebSocketAbuseTest, AClientThatStopsReadingIsLetGoWithoutItsBacklog)
{
    startServer();
    const QString collection = QStringLiteral("mk_users/alice/big");
    auto writer = connectAs("alice");
    auto watcher = connectAs("alice");
    ASSERT_TRUE(
        watcher->call({{"op", "listen"}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}));

    // Listens, then reads nothing more: what the server sends piles up.
    RawWebSocket slow;
    ASSERT_TRUE(slow.open(m_server->webSocketUrl()));
    slow.sendText({{"op", "auth"}, {"id", 1}, {"idToken", signIn("alice").toStdString()}});
    slow.sendText({{"op", "listen"}, {"id", 2}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}});
    slow.socket().setReadBufferSize(64 * 1024);

    const auto watcherHeard = [&](int i) {
        const auto d = watcher->deliveries(1);
        for (const json& c : d.empty() ? json::array() : d.back()["snapshot"].value("changes", json::array()))
            if (c["doc"]["data"]["n"] == json{{"i", i}})
                return true;
        return false;
    };
    // Well past the 64 MB the server holds for one client. The watcher
    // hears each write before the next goes: a reader that keeps up is
    // never the one let go, however slowly a loaded machine runs this test.
    const std::string text(900 * 1024, 'x');
    constexpr int writes = 90;
    for (int i = 0; i < writes; ++i) {
        const auto ok = writer->call({{"op", "commit"},
                                      {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(i % 3),
                                                                       {{"text", text}, {"n", {{"i", i}}}})})}},
                                     60'000);
        ASSERT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcherHeard(i); }, 30'000)) << "the watcher missed write " << i;
    }
    // The slow one was let go, and what it never read was dropped with it
    // rather than held until it reads.
    slow.socket().setReadBufferSize(0);
    const auto received = slow.readUntilClosed(30'000);
    ASSERT_TRUE(received) << "still connected";
    EXPECT_LT(*received, 64 * 1024 * 1024);
}
