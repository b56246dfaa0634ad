/*
 * Sends real requests through the Qt client to a server on the loopback address and checks both
 * ends: what the server recorded and what the client handed back. Most tests set a responder,
 * build a request and wait for the response with run(); the last two use callbacks to test
 * lifetimes. A response carries either an HTTP status, error statuses included, or an error with a
 * kind and no usable answer. Servers left without a responder record requests and stay silent,
 * which the timeout and teardown tests depend on.
 */
#include "platform/QtHttpClient.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace mk;
using mk::test::LoopbackHttpServer;

namespace {

// Turns the coroutine into a plain call: waitFor runs an event loop until the task finishes, so
// network events are still handled meanwhile. The request is taken by value, which leaves the
// caller's copy intact for later comparisons.
HttpResponse run(HttpClient& client, HttpRequest request)
{
    return QCoro::waitFor(client.send(std::move(request)));
}

// Position of the first header with this name, or -1. Case is ignored because HTTP header names
// are case-insensitive; the order checks compare these positions.
qsizetype indexOf(const HttpHeaders& headers, QByteArrayView name)
{
    for (qsizetype i = 0; i < headers.size(); ++i)
        if (QByteArrayView(headers[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The explicit length of 14 is needed because the text starts with a NUL, at which a plain C
// string would end. With the 3000 bytes of 0x80, which aren't valid UTF-8, the body is 3014 bytes
// that any text conversion on the way would damage.
const QByteArray binary = QByteArray("\x00\xff\x01{\"not\":json", 14) + QByteArray(3000, '\x80');

} // namespace

TEST(QtHttpClient, RoundTripsMethodHeadersInOrderAndBinaryBodies)
{
    LoopbackHttpServer server;
    server.setResponder([](const LoopbackHttpServer::Received&) {
        return LoopbackHttpServer::response(201, binary, {{"X-Later", "b"}, {"X-Earlier", "a"}});
    });
    QtHttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/api/v1/items?x=1"));
    // Not in alphabetical order, so a client that sorted its headers would put Authorization
    // before X-One and fail the order checks below. The response headers, X-Later before
    // X-Earlier, do the same for the way back.
    request.headers = {
        {"X-One", "1"}, {"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}, {"X-Two", "2"}};
    request.body = binary;

    const HttpResponse response = run(client, request);

    ASSERT_FALSE(response.isError()) << response.error->message.toStdString();
    ASSERT_EQ(server.received().size(), 1);
    const auto& seen = server.received().first();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/v1/items?x=1");
    EXPECT_EQ(seen.body, binary);
    EXPECT_EQ(findHttpHeader(seen.headers, "authorization"), QByteArray("Bearer secret"));
    EXPECT_EQ(findHttpHeader(seen.headers, "content-type"), QByteArray("application/json"));
    EXPECT_LT(indexOf(seen.headers, "X-One"), indexOf(seen.headers, "Authorization"));
    EXPECT_LT(indexOf(seen.headers, "Authorization"), indexOf(seen.headers, "X-Two"));

    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, binary);
    EXPECT_EQ(response.header("x-later"), QByteArray("b"));
    EXPECT_LT(indexOf(response.headers, "X-Later"), indexOf(response.headers, "X-Earlier"));
}

TEST(QtHttpClient, SendsAnyMethodAndFoldsRepeatedHeaders)
{
    LoopbackHttpServer server;
    server.setResponder(
        [](const LoopbackHttpServer::Received& r) { return LoopbackHttpServer::response(200, r.method); });
    QtHttpClient client;
    // PURGE isn't among the common methods, so it shows that the name is passed through as given.
    // The responder echoes the method as the body, which lets both ends be checked.
    for (const QByteArray method : {"GET", "PUT", "PATCH", "DELETE", "PURGE"}) {
        HttpRequest request;
        request.method = method;
        request.url = server.url();
        // Two entries whose names differ only in case must arrive as one header, with the values
        // joined by a comma and a space in the order given.
        request.headers = {{"Accept", "text/plain"}, {"accept", "application/json"}};
        if (method != "GET" && method != "DELETE")
            request.body = "payload";
        const HttpResponse response = run(client, request);
        ASSERT_FALSE(response.isError()) << method.constData();
        EXPECT_EQ(response.body, method);
        EXPECT_EQ(server.received().constLast().method, method);
        EXPECT_EQ(server.received().constLast().body, request.body);
        EXPECT_EQ(findHttpHeader(server.received().constLast().headers, "Accept"),
                  QByteArray("text/plain, application/json"));
    }
}

TEST(QtHttpClient, HeadReturnsHeadersWithoutWaitingForTheAnnouncedBody)
{
    LoopbackHttpServer server;
    server.setResponder([](const LoopbackHttpServer::Received&) {
        return LoopbackHttpServer::response(204, {}, {{"Content-Length", "5"}}, false);
    });
    QtHttpClient client;
    HttpRequest request;
    request.method = "HEAD";
    request.url = server.url(QStringLiteral("/health"));
    // Bounds the wait: a client that held out for the five announced bytes would end in a timeout
    // error here instead of passing.
    request.timeoutMs = 5000;

    const HttpResponse response = run(client, request);

    ASSERT_FALSE(response.isError()) << response.error->message.toStdString();
    EXPECT_EQ(server.received().first().method, "HEAD");
    EXPECT_EQ(response.statusCode, 204);
    EXPECT_EQ(response.header("Content-Length"), QByteArray("5"));
    EXPECT_TRUE(response.body.isEmpty());
}

TEST(QtHttpClient, ErrorStatusesAreAnswersNotErrors)
{
    LoopbackHttpServer server;
    server.setResponder([](const LoopbackHttpServer::Received& r) {
        return LoopbackHttpServer::response(r.target == "/missing" ? 404 : 503, "{\"error\":\"nope\"}");
    });
    QtHttpClient client;
    // A 404 or 503 means the server did answer, so the response isn't an error and keeps its
    // status and body. Callers have to check statusCode themselves; isError() tells only of failed
    // exchanges.
    for (const auto& [path, status] : {std::pair{QStringLiteral("/missing"), 404}, {QStringLiteral("/busy"), 503}}) {
        HttpRequest request;
        request.url = server.url(path);
        const HttpResponse response = run(client, request);
        ASSERT_FALSE(response.isError()) << response.error->message.toStdString();
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body, "{\"error\":\"nope\"}");
    }
}

TEST(QtHttpClient, TimesOutAgainstAServerThatNeverAnswers)
{
    LoopbackHttpServer server; // records the request, never replies
    QtHttpClient client;
    HttpRequest request;
    request.url = server.url();
    request.timeoutMs = 150;

    const HttpResponse response = run(client, request);

    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.error->kind, HttpErrorKind::Timeout);
    EXPECT_EQ(response.error->message, QStringLiteral("The request timed out after 150 ms."));
    // No status line arrived, so the status stays 0.
    EXPECT_EQ(response.statusCode, 0);
}

TEST(QtHttpClient, ReportsARefusedConnection)
{
    // Listening without a port number lets the system pick a free one. Closing the probe before
    // the request leaves that port with no listener, so the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QtHttpClient client;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));

    const HttpResponse response = run(client, request);

    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.error->kind, HttpErrorKind::ConnectionRefused);
    EXPECT_FALSE(response.error->message.isEmpty());
}

TEST(QtHttpClient, AReplyThatIsNotHttpIsATransportError)
{
    LoopbackHttpServer server;
    server.setResponder(
        [](const LoopbackHttpServer::Received&) { return QByteArray("\x01\x02garbage\r\n\r\n\xff", 13); });
    QtHttpClient client;
    HttpRequest request;
    request.url = server.url();
    request.timeoutMs = 5000;

    const HttpResponse response = run(client, request);

    ASSERT_TRUE(response.isError());
    // The failure must come from the malformed reply itself; a Timeout would mean the client had
    // sat out the 5 s without noticing it.
    EXPECT_NE(response.error->kind, HttpErrorKind::Timeout);
}

TEST(QtHttpClient, RefusesRequestsThatCannotGoOnTheWire)
{
    LoopbackHttpServer server;
    QtHttpClient client;
    struct Case {
        QByteArray method;
        QUrl url;
        HttpHeaders headers;
        HttpErrorKind kind;
    };
    // The first four have no usable HTTP address: no scheme, another scheme, or nothing at all.
    // The others would break the message's framing: a CR LF in a value starts a second header
    // line, a space in the method splits the request line, and a header name or method must be a
    // valid, non-empty token.
    const Case cases[] = {
        {"GET", QUrl(QStringLiteral("not a url")), {}, HttpErrorKind::InvalidUrl},
        {"GET", QUrl(QStringLiteral("ftp://127.0.0.1/x")), {}, HttpErrorKind::InvalidUrl},
        {"GET", QUrl(QStringLiteral("file:///etc/passwd")), {}, HttpErrorKind::InvalidUrl},
        {"GET", QUrl(), {}, HttpErrorKind::InvalidUrl},
        {"GET", server.url(), {{"X-Evil", "a\r\nInjected: yes"}}, HttpErrorKind::InvalidRequest},
        {"GET", server.url(), {{"Bad Name", "v"}}, HttpErrorKind::InvalidRequest},
        {"GE T", server.url(), {}, HttpErrorKind::InvalidRequest},
        {"", server.url(), {}, HttpErrorKind::InvalidRequest},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;
        const HttpResponse response = run(client, request);
        ASSERT_TRUE(response.isError()) << c.url.toString().toStdString();
        EXPECT_EQ(response.error->kind, c.kind) << c.url.toString().toStdString();
    }
    // A sound request after the refused ones: by the time its answer is back,
    // anything the client had put on the wire before it has arrived too.
    server.setResponder([](const LoopbackHttpServer::Received&) { return LoopbackHttpServer::response(204, {}); });
    HttpRequest marker;
    marker.url = server.url(QStringLiteral("/marker"));
    ASSERT_FALSE(run(client, marker).isError());
    // Exactly one request, the marker, means that none of the eight refused ones reached the
    // server.
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received().first().target, "/marker");
}

TEST(QtHttpClient, CallbacksRunLaterAndOnlyWhileTheirContextLives)
{
    LoopbackHttpServer server;
    server.setResponder([](const LoopbackHttpServer::Received&) { return LoopbackHttpServer::response(200, "ok"); });
    QtHttpClient client;
    HttpRequest request;
    request.url = server.url();

    std::optional<HttpResponse> kept;
    bool droppedCalled = false;
    QObject keptContext;
    auto* droppedContext = new QObject;
    client.send(request, &keptContext, [&](const HttpResponse& r) { kept = r; });
    client.send(request, droppedContext, [&](const HttpResponse&) { droppedCalled = true; });
    // Deleted before the event loop runs again, so the answer to the second request arrives when
    // its context is already gone.
    delete droppedContext;
    // Still empty straight after send(): the callback isn't run from inside the call.
    EXPECT_FALSE(kept);

    // Waits for both requests to reach the server, not just for the kept answer. Otherwise the
    // dropped callback could be silent simply because its request had never been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value() && server.received().size() == 2; }, 5000));
    EXPECT_EQ(kept->body, "ok");
    EXPECT_TRUE(mk::test::neverWithin([&] { return droppedCalled; }));
}

TEST(QtHttpClient, DestroyingTheClientMidRequestIsSafe)
{
    LoopbackHttpServer server; // never answers
    bool called = false;
    {
        // The inner scope destroys the client while its request is open. `called` lives outside
        // it, so a late callback would still write to a valid variable and be seen.
        QtHttpClient client;
        HttpRequest request;
        request.url = server.url();
        client.start(request, [&](HttpResponse) { called = true; });
        // Without this wait the client could be destroyed before anything was sent, and the test
        // would miss the mid-request case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
    }
    EXPECT_TRUE(mk::test::neverWithin([&] { return called; }));
}
