// The loopback HTTP server under hostile clients, over real sockets.
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/IdentityServer.h"
#include "support/ParamNames.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using mk::IdentityServer;
using mk::LocalHttpRequest;
using mk::LocalHttpServer;

namespace {

// Polls with a deadline, letting events run in between.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs)
{
    // The condition is tested before the deadline in each round, so one that already holds returns
    // at once, and one that comes true during the last 10 ms pause still counts.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// A request target on a listening identity server, below its access key.
QByteArray keyed(const IdentityServer& server, const char* path)
{
    return server.baseUrl().path().toLatin1() + path;
}

QHttpServerResponse ok(const QByteArray& body)
{
    return QHttpServerResponse(QByteArrayLiteral("text/plain"), body, QHttpServerResponse::StatusCode::Ok);
}

// Gives each test a server with small limits, so that they can be hit with few bytes and in under
// a second. Server and client sockets live on the test's own thread: code that blocks without
// running events also stops the server.
class LocalHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The limits are in place before listen(), so the first connection is already held to
        // them.
        LocalHttpServer::Limits limits;
        limits.maxHeadBytes = 1024;
        limits.requestTimeoutMs = 400;
        limits.maxConnections = 4;
        server.setLimits(limits);
        server.route("/echo", {"POST"}, 100, [this](const LocalHttpRequest& r) {
            ++handled;
            return ok(r.body);
        });
        ASSERT_NE(server.listen(), 0);
    }

    std::unique_ptr<QTcpSocket> connectRaw()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        // Blocking is fine here although the server cannot run meanwhile: the kernel completes the
        // handshake from the listen backlog. A connected client is therefore not yet one the
        // server has accepted.
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    }

    // Everything the server sends until it closes the connection. The server
    // runs on this thread, so waits let events run instead of blocking.
    static QByteArray readUntilClosed(QTcpSocket& socket, int timeoutMs = 3000)
    {
        QByteArray all;
        waitUntil(
            [&] {
                all += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        // The last read picks up bytes that came together with the close. On a timeout the caller
        // gets whatever arrived, so its check fails with that text instead of hanging.
        return all + socket.readAll();
    }

    // One whole answer (head and the body its length announces).
    static QByteArray readResponse(QTcpSocket& socket, int timeoutMs = 3000)
    {
        QByteArray all;
        waitUntil(
            [&] {
                all += socket.readAll();
                const qsizetype end = all.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                // Lower-casing finds the header in any spelling and does not shift positions, so
                // the index also fits the original bytes. The searched text is 16 characters long,
                // and the number runs from there to the end of the line. For a body "ok" the
                // length is 2, and the answer is whole at end + 4 + 2 bytes, the 4 being the blank
                // line. The answer has to carry this header.
                const qsizetype at = all.toLower().indexOf("content-length: ");
                const qsizetype length = all.mid(at + 16, all.indexOf('\r', at) - at - 16).toLongLong();
                return all.size() >= end + 4 + length;
            },
            timeoutMs);
        return all;
    }

    LocalHttpServer server;
    // Counts handler runs, so a test can show that a refused request did not reach the handler.
    int handled = 0;
};

TEST_F(LocalHttpServerTest, ServesKeptAliveAndPipelinedRequests)
{
    auto socket = connectRaw();
    // Both requests go out in one write with nothing between "abc" and the next "POST", so the
    // server has to cut the stream by the declared length of 3.
    socket->write(
        "POST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcPOST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy");
    QByteArray both;
    EXPECT_TRUE(waitUntil(
        [&] {
            both += socket->readAll();
            // The second head can arrive before its body, so counting two status lines is not
            // enough; the wait also needs the final "xy".
            return both.count("HTTP/1.1 200 OK\r\n") == 2 && both.endsWith("xy");
        },
        3000))
        << both.toStdString();
    // The second status line follows "abc" directly: answers come in request order, with no stray
    // byte between them.
    EXPECT_TRUE(both.contains("Content-Length: 3\r\nConnection: keep-alive\r\n\r\nabcHTTP/1.1 200 OK"))
        << both.toStdString();
    EXPECT_TRUE(socket->state() == QAbstractSocket::ConnectedState) << "kept alive";
    EXPECT_EQ(handled, 2);
}

TEST_F(LocalHttpServerTest, RefusesAnOversizedBodyFromItsDeclaredLength)
{
    auto socket = connectRaw();
    // Only the head is sent: the answer must not wait for the body.
    socket->write("POST /echo HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n");
    // Returns once the server has closed the connection, which it must do here: the announced body
    // could otherwise still arrive and be taken for a next request.
    const QByteArray answer = readUntilClosed(*socket);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    EXPECT_EQ(handled, 0);
}

TEST_F(LocalHttpServerTest, RefusesMalformedOrUnboundedHeads)
{
    // The name appears only in failure messages. The status is text because it is compared with
    // the start of the answer.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* status;
    };
    // The first row sends 2000 filler bytes against a limit of 1024 and no blank line, so the
    // server cannot wait for the head to end. Two different lengths leave it unclear where the
    // body stops, so they are refused rather than one being picked. A body for a path without a
    // route gets 413, not 404, because it is turned down on its declared length.
    const Case cases[] = {
        {"head over the limit", "POST /echo HTTP/1.1\r\nX-Fill: " + QByteArray(2000, 'a'), "431"},
        {"chunked body", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "411"},
        {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
        {"negative length", "POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        {"not http", "hello there\r\n\r\n", "400"},
        {"unrouted body", "POST /nowhere HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", "413"},
    };
    for (const Case& c : cases) {
        // A refusal ends the connection, so each case needs a new one.
        auto socket = connectRaw();
        socket->write(c.bytes);
        const QByteArray answer = readUntilClosed(*socket);
        EXPECT_TRUE(answer.startsWith(QByteArray("HTTP/1.1 ") + c.status)) << c.name << ": " << answer.toStdString();
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(LocalHttpServerTest, ClosesSlowAndIdleConnections)
{
    auto idle = connectRaw();
    auto slow = connectRaw();
    // The request line is there but the blank line that ends the head is not, so this request
    // stays unfinished, while the idle client sends nothing at all.
    slow->write("POST /echo HTTP/1.1\r\n");
    QSignalSpy idleClosed(idle.get(), &QTcpSocket::disconnected);
    QSignalSpy slowClosed(slow.get(), &QTcpSocket::disconnected);
    // The slow client keeps sending a byte at a time; that buys no time.
    QTimer drip;
    // A byte each 50 ms would restart a per-byte timer about eight times within the 400 ms limit,
    // so the close comes only if time is counted from the start. Over 3 seconds this adds some 60
    // bytes, far below the 1024 limit, so the head size cannot be what closes it.
    QObject::connect(&drip, &QTimer::timeout, slow.get(), [&] { slow->write("X"); });
    drip.start(50);
    EXPECT_TRUE(idleClosed.wait(3000));
    // The slow connection may already have closed while the line above waited. wait() only notices
    // a new signal, so the count is looked at first.
    EXPECT_TRUE(slowClosed.count() > 0 || slowClosed.wait(3000));
    // The server may drop its own record a little after the client sees the close, so this is
    // polled too.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 3000));
}

TEST_F(LocalHttpServerTest, CapsConcurrentConnections)
{
    // Keeps the sockets alive; destroying one would close it and free its place.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < server.limits().maxConnections; ++i)
        held.push_back(connectRaw());
    // Being connected on the client's side does not mean being accepted, so wait until the server
    // counts all of them before trying one more.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == server.limits().maxConnections; }, 2000));
    auto extra = connectRaw();
    // Nothing is sent on this socket: the refusal comes on connecting, not in answer to a request.
    const QByteArray answer = readUntilClosed(*extra);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 ")) << answer.toStdString();
    // Once one is gone, the next is served.
    held.front()->abort();
    // The server has to notice the closed connection first, or the next client would still be one
    // too many.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == server.limits().maxConnections - 1; }, 2000));
    auto next = connectRaw();
    next->write("POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_TRUE(readResponse(*next).endsWith("ok"));
}

// CPU time of the whole process, not time on the clock: sleeping adds nothing to it, while a busy
// loop adds about a second per second.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST_F(LocalHttpServerTest, WaitsInsteadOfSpinningWhenOutOfDescriptors)
{
    // A client already queued in the listen backlog, then no descriptor left
    // for the server to accept it with.
    auto client = connectRaw();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> filler;
    // The probe gets the lowest free descriptor, and the limit is one more than the highest number
    // allowed. If it gets 20, a limit of 21 permits 0 to 20, so after the probe is closed only
    // number 20 is left to take.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(probe + 1);
    ::close(probe);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Takes what is left until open() fails; from then on accepting a connection fails as well.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);

    const double before = cpuSeconds();
    QTimer window;
    window.setSingleShot(true);
    window.start(600);
    // Events keep running for 600 ms so the server tries to accept. The 5000 is only a backstop,
    // and the pauses between polls cost almost no CPU.
    waitUntil([&] { return !window.isActive(); }, 5000);
    const double spent = cpuSeconds() - before;

    for (int fd : filler)
        ::close(fd);
    // The limit is restored before the result is judged, so a failing check does not leave the
    // rest of the process short of descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    // A spinning loop would use close to the full 0.6 s; half of that leaves room for ordinary
    // work.
    EXPECT_LT(spent, 0.3) << "the accept loop spun for " << spent << " s of CPU in 0.6 s";

    // With descriptors back, the waiting client is served.
    client->write("POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
    // No new client connects to nudge the server, so this passes only if it takes up accepting
    // again by itself.
    EXPECT_TRUE(readResponse(*client).endsWith("hi"));
}

TEST(IdentityServerLimits, KeepsNoRequestsOutsideTestsAndBoundsWhatItAccepts)
{
    // Built without RequestLog::recorded, so the request log must stay empty however much is sent.
    IdentityServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray event = R"({"event":"e","app_slug":"a","platform":"p","version":"1","app_version":"1",)"
                             R"("install_channel":"c","install_id":"i","distinct_id":"d","properties":{}})";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    QByteArray requests;
    // Sends 20 more events than the server keeps, pipelined on one connection. The final GET asks
    // for a close, which ends the reading loop below.
    for (qsizetype i = 0; i < IdentityServer::kMaxKept + 20; ++i)
        requests += "POST " + keyed(server, "/api/app-events") +
                    " HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(event.size()) + "\r\n\r\n" + event;
    requests += "GET " + keyed(server, "/nowhere") + " HTTP/1.1\r\nConnection: close\r\n\r\n";
    socket.write(requests);
    QByteArray answers;
    waitUntil(
        [&] {
            answers += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        10000);
    // Events past the bound are still answered 202; they just do not make the stored list grow
    // beyond kMaxKept.
    EXPECT_EQ(answers.count("HTTP/1.1 202 "), IdentityServer::kMaxKept + 20);
    EXPECT_EQ(answers.count("HTTP/1.1 404 "), 1);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(server.appEvents().size(), IdentityServer::kMaxKept);
}

TEST(IdentityServerLimits, RefusesAnOversizedUploadBeforeReadingIt)
{
    // Recording is switched on here, otherwise the empty log at the end would prove nothing.
    IdentityServer server{IdentityServer::RequestLog::recorded};
    ASSERT_TRUE(server.listen());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Declares one byte more than allowed and sends no body, so an answer can only come from the
    // head.
    socket.write("POST " + keyed(server, "/diagnostics") +
                 " HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
                 QByteArray::number(IdentityServer::kMaxDiagnosticRequestBytes + 1) + "\r\n\r\n");
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        },
        5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    EXPECT_TRUE(server.requests().isEmpty()) << "refused before it became a request";
}

// The name also becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores. The authorization is the complete header value, scheme included.
struct SchemeCase {
    const char* name;
    QByteArray authorization;
    int status;
};

MK_PRINT_ROW_AS(SchemeCase, name)

class BearerSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(BearerSchemeTest, SchemeNameIsCaseInsensitive)
{
    IdentityServer server;
    server.addSessionToken(QStringLiteral("cas_ok"));
    ASSERT_TRUE(server.listen());
    const QByteArray event = R"({"event":"e","app_slug":"a","platform":"p","version":"1","app_version":"1",)"
                             R"("install_channel":"c","install_id":"i","distinct_id":"d","properties":{}})";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The session header holds the valid token in every row, so the rows differ in the
    // Authorization header alone, and a good session header does not make up for a bad one.
    socket.write("POST " + keyed(server, "/api/app-events") +
                 " HTTP/1.1\r\nContent-Type: application/json\r\nAuthorization: " + GetParam().authorization +
                 "\r\nX-Corvane-App-Session: cas_ok\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(event.size()) + "\r\n\r\n" + event);
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(GetParam().status) + " ")) << answer.toStdString();
}

// Letter case and extra spaces after the scheme do not matter; another scheme, a missing token or
// an unknown one gives 401. The events in the test above send no Authorization header and get 202,
// so a wrong header is treated more strictly than none.
INSTANTIATE_TEST_SUITE_P(
    Schemes, BearerSchemeTest,
    ::testing::Values(SchemeCase{"Canonical", "Bearer cas_ok", 202}, SchemeCase{"Lower", "bearer cas_ok", 202},
                      SchemeCase{"Upper", "BEARER cas_ok", 202}, SchemeCase{"ExtraSpaces", "Bearer   cas_ok", 202},
                      SchemeCase{"OtherScheme", "Basic cas_ok", 401}, SchemeCase{"SchemeOnly", "Bearer", 401},
                      SchemeCase{"UnknownToken", "bearer cas_other", 401}),
    [](const ::testing::TestParamInfo<SchemeCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

// Any user of the machine can connect to 127.0.0.1: with an access key set,
// a request whose path does not start with it is refused from its head alone,
// so no handler runs and no body is read.
TEST(LocalHttpServerAccessKey, OnlyRequestsUnderTheKeyReachAHandler)
{
    const QByteArray key = "k3y-0123456789abcdefghijklmnopqrstuvwxyzAB";
    LocalHttpServer server;
    int handled = 0;
    QByteArray seenPath;
    server.route("/echo", {"POST"}, 100, [&](const LocalHttpRequest& r) {
        ++handled;
        seenPath = r.url.path().toLatin1();
        return ok(r.body);
    });
    server.setAccessKey(key);
    ASSERT_NE(server.listen(), 0);
    // Each target gets its own connection and asks for it to be closed, so reading until the close
    // yields the complete answer. The body "abc" would be echoed if the handler ran.
    const auto send = [&](const QByteArray& target) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write("POST " + target + " HTTP/1.1\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc");
        QByteArray answer;
        waitUntil(
            [&] {
                answer += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState;
            },
            3000);
        return answer + socket.readAll();
    };
    QByteArray wrong = key;
    // The choice guarantees a changed character whatever stood there: here '1' becomes 'a'. The
    // length stays the same, so a check of the length alone would not catch it.
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    // Each row breaks one part of the rule that the path starts with the exact key as a whole
    // segment. With "the key run on", a plain prefix comparison would match, so the character
    // after the key has to count as well.
    const QList<std::pair<const char*, QByteArray>> refused{
        {"no key", "/echo"},
        {"a wrong key of the same length", "/" + wrong + "/echo"},
        {"the key cut short", "/" + key.chopped(1) + "/echo"},
        {"the key run on", "/" + key + "x/echo"},
        {"the key in the query", "/echo?key=" + key},
        {"the key below the path", "/echo/" + key},
        {"the key in another case", "/" + key.toUpper() + "/echo"},
        {"only a slash", "/"},
    };
    for (const auto& [name, target] : refused) {
        const QByteArray answer = send(target);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 ")) << name << ": " << answer.toStdString();
        // The handler echoes the body, so "abc" in the answer would show that it had run.
        EXPECT_FALSE(answer.contains("abc")) << name;
    }
    EXPECT_EQ(handled, 0);

    const QByteArray answer = send("/" + key + "/echo");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("abc"));
    EXPECT_EQ(handled, 1);
    // Routes are registered without the key, so it has to be taken off before the route is looked
    // up.
    EXPECT_EQ(seenPath, "/echo") << "the handler sees the path below the key";
}
