#include "diagnostics/DiagnosticError.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticUploader.h"
#include "diagnostics/HttpTransportError.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/Await.h"
#include "support/IdentityServerFixture.h"
#include "support/TempDir.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using mk::DiagnosticError;
using mk::DiagnosticLog;
using mk::DiagnosticUploader;

namespace {

class DiagnosticUploaderTest : public mk::test::IdentityServerFixture<mk::test::TempDirTest> {
protected:
    void SetUp() override
    {
        IdentityServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.addSessionToken(QStringLiteral("cas_live"));
        DiagnosticLog::Services services;
        services.clock = &clock;
        services.settings = &settings;
        services.systemLog = false;
        log = std::make_unique<DiagnosticLog>(QStringLiteral("Marrowick"), QStringLiteral("marrowick"), services);
        uploader = std::make_unique<DiagnosticUploader>(settings, *log, clock);
        uploader->configure(&http, server.baseUrl());
    }

    void signIn(QString token = QStringLiteral("cas_live"))
    {
        uploader->setSessionTokenSource([token] { return std::optional<QString>(token); });
    }

    DiagnosticError manualError()
    {
        try {
            mk::test::await(uploader->uploadManual());
        } catch (const DiagnosticError& e) {
            return e;
        }
        ADD_FAILURE() << "the report did not fail";
        return DiagnosticError::unavailable();
    }

    mk::FakeClock clock;
    mk::Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<DiagnosticUploader> uploader;
};

TEST(DiagnosticUploaderBody, BuildsTheMultipartFormByteForByte)
{
    const QByteArray body = DiagnosticUploader::multipartBody("Boundary-X", "{\"kind\":\"manual\"}",
                                                              QByteArray("PK\x03\x04", 4),
                                                              QStringLiteral("marrowick-mac-1767225600.zip"));
    EXPECT_EQ(body,
              QByteArray("--Boundary-X\r\n"
                         "Content-Disposition: form-data; name=\"metadata\"\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n"
                         "\r\n"
                         "{\"kind\":\"manual\"}\r\n"
                         "--Boundary-X\r\n"
                         "Content-Disposition: form-data; name=\"blob\"; filename=\"marrowick-mac-1767225600.zip\"\r\n"
                         "Content-Type: application/zip\r\n"
                         "\r\n"
                         "PK\x03\x04\r\n"
                         "--Boundary-X--\r\n"));
}

TEST_F(DiagnosticUploaderTest, ManualReportCarriesLogAndCountsButNoIdentity)
{
    signIn();
    uploader->setStoreCountsSource([] { return DiagnosticUploader::StoreCounts{12, 3}; });
    log->add(DiagnosticLog::Level::Info, "sync", "listener attached for alice@example.com");
    log->add(DiagnosticLog::Level::Warn, "auth", "refresh failed", mk::LoggedError{"mk::AuthError", "expired"});

    const QString code = mk::test::await(uploader->uploadManual());

    ASSERT_EQ(server.diagnosticUploads().size(), 1);
    const mk::DiagnosticUpload& upload = server.diagnosticUploads().first();
    EXPECT_EQ(code, upload.shortCode);
    EXPECT_EQ(upload.sessionToken, QStringLiteral("cas_live"));
    EXPECT_EQ(upload.filename, QStringLiteral("marrowick-mac-1767225600.zip"));
    EXPECT_EQ(upload.metadata["kind"], "manual");
    EXPECT_TRUE(upload.metadata["terminate_reason"].is_null());
    EXPECT_EQ(upload.metadata["client_version"], "0.0.0 (build 0)");
    EXPECT_EQ(upload.metadata["extra"], (nlohmann::json{{"task_count", 12}, {"shared_project_count", 3}}));
    EXPECT_EQ(upload.diagnostic["captured_at"], "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(upload.diagnostic["state"]["extra"], upload.metadata["extra"]);
    const auto& buffer = upload.diagnostic["log_buffer"];
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[0]["msg"], "listener attached for <redacted>");
    EXPECT_EQ(buffer[1]["exception_type"], "mk::AuthError");

    const QByteArray sent = server.requestsTo("/diagnostics").first().body;
    for (const char* secret : {"alice@example.com", "install", "account_id", "email"})
        EXPECT_FALSE(sent.contains(secret)) << secret;
    EXPECT_TRUE(server.requestsTo("/diagnostics")
                    .first()
                    .header("content-type")
                    .startsWith("multipart/form-data; boundary=Boundary-"));
}

TEST_F(DiagnosticUploaderTest, ManualReportNeedsASessionAndSendsNothingWithout)
{
    EXPECT_EQ(manualError(), DiagnosticError::notSignedIn());
    signIn(QString());
    EXPECT_EQ(manualError(), DiagnosticError::notSignedIn());
    EXPECT_EQ(manualError().description(), QStringLiteral("Sign in to Marrowick before sending a report."));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DiagnosticUploaderTest, ASecondManualReportWhileOneRunsFailsAtOnce)
{
    signIn();
    auto first = uploader->uploadManual();
    EXPECT_EQ(manualError(), DiagnosticError::alreadyInFlight());
    EXPECT_FALSE(mk::test::await(std::move(first)).isEmpty());
    EXPECT_FALSE(mk::test::await(uploader->uploadManual()).isEmpty());
    EXPECT_EQ(server.diagnosticUploads().size(), 2);
}

TEST_F(DiagnosticUploaderTest, MapsServerAnswersToErrors)
{
    signIn();
    server.respondNext("/diagnostics", 503, R"({"error":"maintenance"})");
    server.respondNext("/diagnostics", 503, R"({"message":"x"})");
    server.respondNext("/diagnostics", 503, "");
    server.respondNext("/diagnostics", 200, "not json");
    server.respondNext("/diagnostics", 200, R"({"short_code":7})");
    EXPECT_EQ(manualError(), DiagnosticError::server("maintenance"));
    EXPECT_EQ(manualError(), DiagnosticError::server("x"));
    EXPECT_EQ(manualError(), DiagnosticError::server("Diagnostic upload returned HTTP 503."));
    EXPECT_EQ(manualError(), DiagnosticError::malformedResponse());
    EXPECT_EQ(manualError(), DiagnosticError::malformedResponse());
    // A session the server does not know is refused with its message.
    signIn(QStringLiteral("cas_stale"));
    EXPECT_EQ(manualError(), DiagnosticError::server("unauthorized"));
}

TEST_F(DiagnosticUploaderTest, TransportFailuresReachTheCallerAsTheyAre)
{
    signIn();
    uploader->configure(&http, QUrl(QStringLiteral("http://127.0.0.1:1")));
    EXPECT_THROW(mk::test::await(uploader->uploadManual()), mk::HttpTransportError);
}

TEST_F(DiagnosticUploaderTest, AutomaticReportsAreThrottledPerReasonForAnHour)
{
    signIn();
    mk::test::await(uploader->uploadAuto("sync_stalled"));
    ASSERT_EQ(server.diagnosticUploads().size(), 1);
    EXPECT_EQ(server.diagnosticUploads()[0].metadata["kind"], "auto");
    EXPECT_EQ(server.diagnosticUploads()[0].metadata["terminate_reason"], "sync_stalled");
    EXPECT_TRUE(server.diagnosticUploads()[0].metadata["extra"].empty());

    clock.advanceSeconds(3599);
    mk::test::await(uploader->uploadAuto("sync_stalled"));
    mk::test::await(uploader->uploadAuto("other_reason"));
    EXPECT_EQ(server.diagnosticUploads().size(), 2);
    clock.advanceSeconds(1);
    mk::test::await(uploader->uploadAuto("sync_stalled"));
    EXPECT_EQ(server.diagnosticUploads().size(), 3);
}

TEST_F(DiagnosticUploaderTest, AutomaticReportsFollowTheSwitchAndTheHealthCheck)
{
    signIn();
    settings.set(DiagnosticUploader::kEnabledKey, false);
    mk::test::await(uploader->uploadAuto("a"));
    EXPECT_TRUE(server.requests().isEmpty());
    // Manual reports ignore the switch.
    mk::test::await(uploader->uploadManual());
    EXPECT_EQ(server.diagnosticUploads().size(), 1);

    settings.remove(DiagnosticUploader::kEnabledKey);
    server.respondNext("/health", 500);
    mk::test::await(uploader->uploadAuto("a"));
    EXPECT_EQ(server.diagnosticUploads().size(), 1);
    server.respondNext("/health", 404);
    mk::test::await(uploader->uploadAuto("a"));
    EXPECT_EQ(server.diagnosticUploads().size(), 2);
    EXPECT_EQ(server.requestsTo("/health").last().method, "HEAD");
    EXPECT_TRUE(server.requestsTo("/health").last().header("authorization").isEmpty());
}

TEST_F(DiagnosticUploaderTest, AFailedAutomaticReportDoesNotHoldBackTheNext)
{
    signIn();
    server.respondNext("/diagnostics", 503);
    mk::test::await(uploader->uploadAuto("a"));
    mk::test::await(uploader->uploadAuto("a"));
    EXPECT_EQ(server.diagnosticUploads().size(), 1);
    EXPECT_EQ(server.requestsTo("/diagnostics").size(), 2);
}

} // namespace
