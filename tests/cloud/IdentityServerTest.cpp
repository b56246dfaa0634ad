/*
 * Exercises the test identity server's routes: health, geo, error batches, app events, diagnostics
 * and marketing captures. Most tests send real HTTP requests through send(), which waits for the
 * answer, then compare the status with what the server recorded, so a refusal must also leave no
 * record. Session tokens, the geo answer and canned replies are set directly on the server object
 * beforehand. The last test skips HTTP and calls the routes itself.
 */
#include "cloud/identity/AppAccountRoutes.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Crypto.h"
#include "support/Await.h"
#include "support/IdentityServerFixture.h"

#include <QHttpServerResponse>
#include <gtest/gtest.h>

using mk::HttpRequest;
using mk::HttpResponse;
using mk::IdentityServer;

namespace {

class IdentityServerTest : public mk::test::IdentityServerFixture<> {
protected:
    // Blocks until the response is there, so requests made one after another reach the server's
    // records in that order.
    HttpResponse send(QByteArray method, const QString& path, QByteArray body = {}, mk::HttpHeaders headers = {})
    {
        HttpRequest request;
        request.method = std::move(method);
        request.url = server.urlOf(path);
        request.body = std::move(body);
        request.headers = std::move(headers);
        return mk::test::await(http.send(std::move(request)));
    }

    static mk::HttpHeaders json() { return {{"Content-Type", "application/json"}}; }

    // A batch the server accepts, built anew on each call so that a test can spoil one member and
    // know which fault was refused. The additional pair of braces around the event makes "events"
    // an array of one object; without it the pairs would form the object itself.
    static nlohmann::json validBatch()
    {
        return {
            {"schema_version", 1},
            {"batch_id", "0f8c7c1e-6a34-4d3a-9a55-2f1d9b0e4c11"},
            {"daily_token", "0123456789abcdef"},
            {"app_slug", "marrowick"},
            {"platform", "mac"},
            {"app_version", "1.0"},
            {"os_version", "6.1.0"},
            {"events",
             {{{"client_event_id", "1b2c3d4e-0000-4000-8000-000000000001"},
               {"severity", "warn"},
               {"category", "sync"},
               {"fingerprint", "00112233aabbccdd"},
               {"message_template", "x: category=sync"},
               {"count", 2},
               {"first_seen", "2026-01-01T00:00:00.000Z"},
               {"last_seen", "2026-01-01T00:00:01.000Z"},
               {"signed_in", false},
               {"online", true}}}},
        };
    }
};

TEST_F(IdentityServerTest, AnswersHealthAndGeoAndRecordsEveryRequest)
{
    EXPECT_EQ(send("HEAD", "/health").statusCode, 200);
    EXPECT_EQ(send("GET", "/api/geo").body, QByteArray(R"({"eu":false})"));
    server.setGeoIsEU(true);
    EXPECT_EQ(send("GET", "/api/geo").body, QByteArray(R"({"eu":true})"));
    EXPECT_EQ(send("GET", "/nowhere").statusCode, 404);
    // Four sends make four records, the HEAD and the unknown path included; setGeoIsEU is a direct
    // call and adds none.
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(server.requests()[3].path, QStringLiteral("/nowhere"));
}

TEST_F(IdentityServerTest, ChecksErrorBatches)
{
    const QByteArray good = QByteArray::fromStdString(validBatch().dump());
    EXPECT_EQ(send("POST", "/api/error-events", good, json()).statusCode, 202);
    EXPECT_EQ(server.errorBatches().size(), 1);

    EXPECT_EQ(send("POST", "/api/error-events", good, {{"Content-Type", "text/plain"}}).statusCode, 415);
    auto missing = validBatch();
    missing["events"][0].erase("fingerprint");
    EXPECT_EQ(send("POST", "/api/error-events", QByteArray::fromStdString(missing.dump()), json()).statusCode, 400);
    auto nullMember = validBatch();
    // spec_id is not in the valid batch, so leaving it out is fine, yet sending it as null is
    // refused.
    nullMember["events"][0]["spec_id"] = nullptr;
    EXPECT_EQ(send("POST", "/api/error-events", QByteArray::fromStdString(nullMember.dump()), json()).statusCode, 400);
    auto empty = validBatch();
    empty["events"] = nlohmann::json::array();
    EXPECT_EQ(send("POST", "/api/error-events", QByteArray::fromStdString(empty.dump()), json()).statusCode, 400);
    // One byte over 256 KiB (262,144). The body is nothing but spaces, which is not JSON either,
    // so an answer of 413 and not 400 shows that the size is judged before the content.
    EXPECT_EQ(send("POST", "/api/error-events", QByteArray(262'145, ' '), json()).statusCode, 413);
    // Still the one batch from the start: none of the five refused requests was kept.
    EXPECT_EQ(server.errorBatches().size(), 1);
}

TEST_F(IdentityServerTest, AppEventsNeedAKnownMatchingSessionWhenTheyCarryOne)
{
    const nlohmann::json event = {{"event", "app_relaunched"},
                                  {"app_slug", "marrowick"},
                                  {"platform", "macos"},
                                  {"version", "1"},
                                  {"app_version", "1"},
                                  {"install_channel", "direct"},
                                  {"install_id", "dev_x"},
                                  {"distinct_id", "dev_x"},
                                  {"properties", nlohmann::json::object()}};
    const QByteArray body = QByteArray::fromStdString(event.dump());
    server.addSessionToken("cas_ok");

    EXPECT_EQ(send("POST", "/api/app-events", body, json()).statusCode, 202);
    mk::HttpHeaders signedIn = json();
    signedIn.append(mk::HttpHeader{"Authorization", "Bearer cas_ok"});
    signedIn.append(mk::HttpHeader{"X-Corvane-App-Session", "cas_ok"});
    EXPECT_EQ(send("POST", "/api/app-events", body, signedIn).statusCode, 202);
    // json() supplies header 0 and the two appends are 1 and 2, so this changes the app session
    // header and leaves the bearer token valid. The two no longer agree, and the event is refused
    // although one of them is a known session.
    signedIn[2].value = "cas_other";
    EXPECT_EQ(send("POST", "/api/app-events", body, signedIn).statusCode, 401);
    EXPECT_EQ(send("POST", "/api/app-events", "{}", json()).statusCode, 400);
    // The event without a session and the one with matching headers; the 401 and the 400 left
    // nothing behind.
    EXPECT_EQ(server.appEvents().size(), 2);
}

TEST_F(IdentityServerTest, RefusesDiagnosticsWithoutAValidSessionOrArchive)
{
    server.addSessionToken("cas_ok");
    const mk::HttpHeaders form = {{"Authorization", "Bearer cas_ok"},
                                  {"Content-Type", "multipart/form-data; boundary=B"}};
    // The form is empty as well, but without a session the answer is 401, so the session is
    // checked before the form's parts.
    EXPECT_EQ(
        send("POST", "/diagnostics", "--B--\r\n", {{"Content-Type", "multipart/form-data; boundary=B"}}).statusCode,
        401);
    // A well-formed form with both its parts and a valid session, so that the archive is the one
    // thing left to refuse. The blob begins with PK as a zip file does, which must not be enough
    // to pass. The "--B" lines have to match the boundary given in the header.
    const QByteArray notZip =
        "--B\r\nContent-Disposition: form-data; name=\"metadata\"\r\nContent-Type: text/plain\r\n\r\n"
        "{\"kind\":\"manual\",\"session_id\":null,\"client_kind\":\"k\",\"client_version\":\"v\","
        "\"client_role\":null,\"os_version\":\"o\",\"terminate_reason\":null,\"codec\":null,"
        "\"extra\":{}}\r\n--B\r\nContent-Disposition: form-data; name=\"blob\"; filename=\"a.zip\"\r\n"
        "Content-Type: application/zip\r\n\r\nPK-not-really\r\n--B--\r\n";
    const HttpResponse refused = send("POST", "/diagnostics", notZip, form);
    EXPECT_EQ(refused.statusCode, 400);
    EXPECT_EQ(refused.body, QByteArray(R"({"error":"bad archive"})"));
    EXPECT_TRUE(server.diagnosticUploads().isEmpty());
}

TEST_F(IdentityServerTest, CannedAnswersComeFirstInOrder)
{
    // Canned answers queue up per path and each is used once: 503, then 429, and the third request
    // gets the route's own answer again.
    server.respondNext("/api/geo", 503, R"({"eu":true})");
    server.respondNext("/api/geo", 429);
    EXPECT_EQ(send("GET", "/api/geo").statusCode, 503);
    EXPECT_EQ(send("GET", "/api/geo").statusCode, 429);
    EXPECT_EQ(send("GET", "/api/geo").statusCode, 200);
}

} // namespace

TEST_F(IdentityServerTest, MarketingCapturesKeepOnlyTheNewestSoPostsCannotFillTheMemory)
{
    // Straight to the routes: a thousand round trips would only slow the test.
    mk::AppAccountRoutes& routes = server.appRoutes();
    // 25 more than are kept, so p0 to p24 must drop out and p25 become the oldest one left. The
    // number in the address shows which posts survived.
    const qsizetype posts = mk::AppAccountRoutes::kMaxKeptRecords + 25;
    for (qsizetype i = 0; i < posts; ++i) {
        const nlohmann::json body{{"email", QStringLiteral("p%1@example.org").arg(i).toStdString()},
                                  {"list_slug", "news"},
                                  {"app_slug", "marrowick"},
                                  {"source_type", "app"},
                                  {"consent_method", "explicit_checkbox"},
                                  {"consent_text", "Yes"},
                                  {"consent_version", "1"},
                                  {"corvane_account_id", "ca_abc"}};
        const mk::IdentityAccountRequest request{"POST",
                                                 QUrl(mk::AppAccountRoutes::capturePath),
                                                 {{"Content-Type", "application/json"}},
                                                 QByteArray::fromStdString(body.dump()),
                                                 {}};
        // Stops at the first refusal, since a post that was not recorded would shift the numbers
        // expected below.
        ASSERT_EQ(int(routes.answer(request, mk::AppAccountRoutes::capturePath, server.baseUrl()).statusCode()), 200);
    }
    // Has to be an ASSERT: last() and first() must not be called on an empty list.
    ASSERT_EQ(routes.marketingCaptures().size(), mk::AppAccountRoutes::kMaxKeptRecords);
    EXPECT_EQ(routes.marketingCaptures().last()["email"],
              QStringLiteral("p%1@example.org").arg(posts - 1).toStdString());
    EXPECT_EQ(routes.marketingCaptures().first()["email"], "p25@example.org");
}
