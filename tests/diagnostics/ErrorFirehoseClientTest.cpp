#include "diagnostics/ErrorEventDigest.h"
#include "diagnostics/ErrorFirehoseClient.h"
#include "diagnostics/ErrorTelemetryConsent.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/Await.h"
#include "support/IdentityServerFixture.h"
#include "testkit/platform/FakeClock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using mk::CorvaneLogLevel;
using mk::ErrorEventDigest;
using mk::ErrorFirehoseClient;

namespace {

class FirehoseTest : public mk::test::IdentityServerFixture<> {
protected:
    void SetUp() override
    {
        IdentityServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        ErrorFirehoseClient::Services services;
        services.clock = &clock;
        services.settings = &settings;
        services.sleep = [this](std::chrono::milliseconds d) -> QCoro::Task<> {
            sleeps.push_back(double(d.count()) / 1000);
            co_return;
        };
        client = std::make_unique<ErrorFirehoseClient>(services);
        client->configure("marrowick", std::nullopt, "2.4.1", std::nullopt, "install-1", server.baseUrl(), &http);
    }

    void warn(const QString& message, const QString& category = QStringLiteral("sync"))
    {
        client->observe(QStringLiteral("warn"), category, message);
    }

    void flush() { mk::test::await(client->flushNow()); }

    mk::FakeClock clock;
    mk::Settings settings;
    std::vector<double> sleeps;
    std::unique_ptr<ErrorFirehoseClient> client;
};

TEST_F(FirehoseTest, RecordsNothingWithoutConsent)
{
    mk::ErrorTelemetryConsent::setEnabled(false, settings);
    warn("task_write_failed");
    EXPECT_TRUE(client->bufferedEntries().empty());
}

TEST_F(FirehoseTest, CoalescesByTemplateAndCategory)
{
    warn("write failed for a@b.com id 123E4567-E89B-12D3-A456-426614174000 after 5000 ms");
    warn("Write  failed for c@d.org id 0f8c7c1e-6a34-4d3a-9a55-2f1d9b0e4c11 after 12000 ms");
    warn("write failed for a@b.com id 123E4567-E89B-12D3-A456-426614174000 after 5000 ms", "auth");
    const auto entries = client->bufferedEntries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.messageTemplate, QStringLiteral("write failed for <email> id <uuid> after <n> ms"));
        EXPECT_EQ(e.count, e.category == QLatin1String("sync") ? 2 : 1);
    }
}

TEST_F(FirehoseTest, AnEntryKeepsItsFirstFacts)
{
    const QStringList frames{"a()", "b()", "c()", "d()"};
    QList<mk::BreadcrumbEntry> crumbs;
    for (int i = 0; i < 12; ++i)
        crumbs.append({"ts", "info", "ui", QStringLiteral("step %1").arg(i)});
    client->observe("error", "sync", "listener failed badly", mk::LoggedError{"mk::First", "x"}, "check-1", frames);
    clock.advanceSeconds(5);
    client->updateContext(true, false, 59);
    client->observe("error", "sync", "listener failed badly", mk::LoggedError{"mk::Second", "y"}, "check-2", frames,
                    crumbs);
    const auto entries = client->bufferedEntries();
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.exceptionType, QStringLiteral("First"));
    EXPECT_EQ(e.specId, QStringLiteral("check-1"));
    EXPECT_EQ(e.topFrames, (QStringList{"a()", "b()", "c()"}));
    EXPECT_EQ(e.lastSeen.micros - e.firstSeen.micros, 5'000'000);
    EXPECT_TRUE(e.signedIn);
    EXPECT_FALSE(e.online);
    EXPECT_EQ(e.sessionUptimeSeconds, 30);
    ASSERT_TRUE(e.breadcrumbs.has_value());
    EXPECT_EQ(e.breadcrumbs->size(), 10);
}

TEST_F(FirehoseTest, CutsLongTemplatesButFingerprintsThemWhole)
{
    const QString message = QStringLiteral("x").repeated(300);
    warn(message);
    const auto e = client->bufferedEntries().at(0);
    EXPECT_EQ(e.messageTemplate.size(), 256);
    EXPECT_EQ(e.fingerprint, ErrorEventDigest::fingerprint("marrowick", "mac", "warn", "sync", message, std::nullopt));
}

TEST_F(FirehoseTest, BreakerSilencesAFingerprintAfterAHundredInTenSeconds)
{
    for (int i = 0; i < 100; ++i)
        warn("storm");
    warn("calm");
    EXPECT_EQ(client->bufferedEntries().size(), 2u);

    warn("storm"); // the 101st: flushes the buffer and is itself dropped
    const auto pending = client->pendingBatches();
    ASSERT_EQ(pending.size(), 1u);
    int stormCount = 0;
    for (const auto& e : pending[0])
        if (e.messageTemplate == QLatin1String("storm"))
            stormCount = e.count;
    EXPECT_EQ(stormCount, 100);
    EXPECT_TRUE(client->bufferedEntries().empty());

    clock.advanceSeconds(299);
    warn("storm");
    warn("calm");
    ASSERT_EQ(client->bufferedEntries().size(), 1u);
    EXPECT_EQ(client->bufferedEntries()[0].messageTemplate, QStringLiteral("calm"));

    clock.advanceSeconds(2);
    warn("storm");
    EXPECT_EQ(client->bufferedEntries().size(), 2u);
}

TEST_F(FirehoseTest, FiftyFingerprintsMakeABatchAndTheQueueKeepsTheNewestTen)
{
    for (int i = 0; i < 50; ++i)
        warn(QStringLiteral("fault %1").arg(QChar(u'a' + i % 26)) + QString(QChar(u'a' + i / 26)));
    ASSERT_EQ(client->pendingBatches().size(), 1u);
    EXPECT_EQ(client->pendingBatches()[0].size(), 50u);
    EXPECT_TRUE(client->bufferedEntries().empty());

    for (int batch = 1; batch <= 10; ++batch)
        for (int i = 0; i < 50; ++i)
            warn(QStringLiteral("batch %1 fault %2").arg(batch).arg(QChar(u'a' + i % 26)) +
                 QString(QChar(u'a' + i / 26)));
    const auto pending = client->pendingBatches();
    ASSERT_EQ(pending.size(), 10u);
    EXPECT_TRUE(pending.front().front().messageTemplate.startsWith(QLatin1String("batch 1 ")));
    EXPECT_TRUE(pending.back().front().messageTemplate.startsWith(QLatin1String("batch 10 ")));
}

TEST_F(FirehoseTest, ContextAndConfigurationRules)
{
    client->updateContext(false, true, 60);
    warn("first message");
    client->updateContext(false, true, std::nullopt);
    warn("second message");
    const auto buffered = client->bufferedEntries();
    for (const auto& e : buffered)
        EXPECT_EQ(e.sessionUptimeSeconds,
                  e.messageTemplate == QLatin1String("first message") ? std::optional<qint64>(60) : std::nullopt);
    const QString detected = client->osVersion();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)")).match(detected).hasMatch())
        << detected.toStdString();
    client->configure("marrowick", std::nullopt, "2.4.2", std::nullopt, "install-2", server.baseUrl(), &http);
    EXPECT_EQ(client->platform(), QStringLiteral("mac"));
    EXPECT_EQ(client->osVersion(), detected);
    EXPECT_EQ(client->dailyToken(), ErrorEventDigest::computeDailyToken("install-2", clock.now()));
    client->configure("marrowick", QStringLiteral("linux"), "2.4.2", QStringLiteral("6.1.0"), "install-2",
                      server.baseUrl(), &http);
    EXPECT_EQ(client->platform(), QStringLiteral("linux"));
    EXPECT_EQ(client->osVersion(), QStringLiteral("6.1.0"));
}

TEST_F(FirehoseTest, TheLogFacadeSendsWarningsWithTheirCategory)
{
    client->observeFromFacade(CorvaneLogLevel::Info, "ignored", {{"category", "sync"}});
    client->observeFromFacade(CorvaneLogLevel::Warning, "task_write_failed", {{"category", "Sync"}});
    flush();

    ASSERT_EQ(server.errorBatches().size(), 1);
    const auto& batch = server.errorBatches()[0];
    EXPECT_EQ(batch["schema_version"], 1);
    EXPECT_EQ(batch["app_slug"], "marrowick");
    EXPECT_EQ(batch["platform"], "mac");
    EXPECT_EQ(batch["app_version"], "2.4.1");
    EXPECT_EQ(batch["daily_token"], ErrorEventDigest::computeDailyToken("install-1", clock.now()).toStdString());
    ASSERT_EQ(batch["events"].size(), 1u);
    const auto& event = batch["events"][0];
    EXPECT_EQ(event["severity"], "warn");
    EXPECT_EQ(event["category"], "Sync");
    EXPECT_EQ(event["message_template"], "task_write_failed: category=sync");
    EXPECT_EQ(event["signed_in"], false);
    EXPECT_EQ(event["online"], true);
    EXPECT_EQ(event["first_seen"], "2026-01-01T00:00:00.000Z");
    for (const char* absent :
         {"spec_id", "exception_type", "top_frames", "frame_digest", "breadcrumbs", "session_uptime_seconds"})
        EXPECT_FALSE(event.contains(absent)) << absent;
    EXPECT_TRUE(server.requestsTo("/api/error-events")[0].header("authorization").isEmpty());
    EXPECT_TRUE(client->pendingBatches().empty());
}

TEST_F(FirehoseTest, RefusedBatchesAreDroppedWithoutRetry)
{
    for (int status : {413, 400}) {
        server.respondNext("/api/error-events", status);
        warn(QStringLiteral("refused %1").arg(status));
        flush();
    }
    EXPECT_EQ(server.requestsTo("/api/error-events").size(), 2);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(client->pendingBatches().empty());
}

TEST_F(FirehoseTest, ThrottledBatchesRetryWithBackoffThenReturnToTheHead)
{
    for (int i = 0; i < 4; ++i)
        server.respondNext("/api/error-events", i % 2 ? 503 : 429);
    warn("busy server");
    flush();

    const auto attempts = server.requestsTo("/api/error-events");
    ASSERT_EQ(attempts.size(), 4);
    ASSERT_EQ(sleeps.size(), 3u);
    const double low[] = {20, 50, 110}, high[] = {40, 70, 130};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(sleeps[i], low[i]);
        EXPECT_LE(sleeps[i], high[i]);
    }
    // One send keeps its ids through its retries.
    for (const auto& attempt : attempts)
        EXPECT_EQ(attempt.body, attempts[0].body);
    ASSERT_EQ(client->pendingBatches().size(), 1u);

    // Sent again later, it gets new ids.
    flush();
    ASSERT_EQ(server.errorBatches().size(), 1);
    const auto first = nlohmann::json::parse(attempts[0].body.toStdString());
    EXPECT_NE(server.errorBatches()[0]["batch_id"], first["batch_id"]);
    EXPECT_NE(server.errorBatches()[0]["events"][0]["client_event_id"], first["events"][0]["client_event_id"]);
    EXPECT_TRUE(client->pendingBatches().empty());
}

TEST_F(FirehoseTest, AFailedBatchIsDroppedWhenTheQueueIsFull)
{
    for (int i = 0; i < 4; ++i)
        server.respondNext("/api/error-events", 503);
    warn("the one that fails");
    {
        // Take the batch for sending, then fill the queue behind it.
        auto sending = client->flushNow();
        for (int batch = 0; batch < 10; ++batch)
            for (int i = 0; i < 50; ++i)
                warn(QStringLiteral("filler %1 %2").arg(batch).arg(QChar(u'a' + i % 26)) +
                     QString(QChar(u'a' + i / 26)));
        mk::test::await(std::move(sending));
    }
    // The sender ends after the failure; the next tick starts another.
    EXPECT_EQ(server.requestsTo("/api/error-events").size(), 4);
    ASSERT_EQ(client->pendingBatches().size(), 10u);
    const auto pending = client->pendingBatches();
    for (const auto& batch : pending)
        for (const auto& e : batch)
            EXPECT_NE(e.messageTemplate, QStringLiteral("the one that fails"));
}

TEST_F(FirehoseTest, WithdrawnConsentDropsWhatWasGatheredAndSendsNothing)
{
    for (int i = 0; i < 50; ++i)
        warn(QStringLiteral("gathered %1").arg(QChar(u'a' + i % 26)) + QString(QChar(u'a' + i / 26)));
    warn("still buffered");
    ASSERT_EQ(client->pendingBatches().size(), 1u);
    mk::ErrorTelemetryConsent::setEnabled(false, settings);
    EXPECT_TRUE(client->pendingBatches().empty());
    EXPECT_TRUE(client->bufferedEntries().empty());
    flush();
    EXPECT_TRUE(server.requestsTo("/api/error-events").isEmpty());
}

TEST_F(FirehoseTest, SendsABodyOfExactlyTheLimitAndDropsOneByteMore)
{
    auto observeWithCrumb = [&](qsizetype length) {
        client->observe("warn", "sync", "oversized trail", std::nullopt, std::nullopt, std::nullopt,
                        QList<mk::BreadcrumbEntry>{{"", "", "", QString(length, QLatin1Char('m'))}});
    };
    observeWithCrumb(1000);
    flush();
    ASSERT_EQ(server.requestsTo("/api/error-events").size(), 1);
    const qsizetype base = server.requestsTo("/api/error-events")[0].body.size() - 1000;

    observeWithCrumb(ErrorFirehoseClient::kMaxBatchBytes - base);
    flush();
    ASSERT_EQ(server.requestsTo("/api/error-events").size(), 2);
    EXPECT_EQ(server.requestsTo("/api/error-events")[1].body.size(), ErrorFirehoseClient::kMaxBatchBytes);

    observeWithCrumb(ErrorFirehoseClient::kMaxBatchBytes - base + 1);
    flush();
    EXPECT_EQ(server.requestsTo("/api/error-events").size(), 2);
    EXPECT_TRUE(client->pendingBatches().empty());
}

} // namespace
