/*
 * Runs the static Analytics interface against two receivers: a recording client that takes
 * captured events in memory, and a local identity server that gets a mirrored copy of some of them
 * over HTTP. The services are shared by the whole process, so the fixture installs them before
 * each test and clears them afterwards. Captures can be read right after track(), but mirrored
 * events have to be waited for. The throttle applies here too, so tests vary names, properties or
 * time when a repeated event must get through.
 */
#include "diagnostics/Analytics.h"
#include "diagnostics/InstallMetrics.h"
#include "diagnostics/ProductAnalyticsClient.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/Await.h"
#include "support/IdentityServerFixture.h"
#include "testkit/platform/FakeClock.h"

#include <QDateTime>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using mk::Analytics;

namespace {

// Keeps the install id and the first-open flag in memory. Whichever of installID() and
// seedInstallID() runs first fixes the id, and later calls return that same value.
class MemoryInstallMetrics final : public mk::InstallMetrics {
public:
    QString installID() override
    {
        if (!stored)
            stored = QStringLiteral("made-by-metrics");
        return *stored;
    }
    bool shouldFireFirstOpen() override { return !firstOpenFired; }
    bool markFirstOpenFired() override
    {
        firstOpenFired = true;
        return true;
    }
    // The candidate is called only while no id is stored, so seeding cannot replace an existing
    // id.
    QString seedInstallID(const std::function<QString()>& candidate) override
    {
        if (!stored)
            stored = candidate();
        return *stored;
    }

    // Empty until an id is made or seeded; tests read it directly to see what Analytics handed
    // over.
    std::optional<QString> stored;
    bool firstOpenFired = false;
};

// Records what reaches the client instead of sending it. An empty setupKey at the end of a test
// means setup() was not passed a key.
class RecordingClient final : public mk::ProductAnalyticsClient {
public:
    void setup(const QString& key, const QUrl&, bool) override { setupKey = key; }
    void capture(const QString& event, const QVariantMap& properties) override { captured.append({event, properties}); }
    void reset() override { ++resets; }

    QString setupKey;
    QList<std::pair<QString, QVariantMap>> captured;
    int resets = 0;
};

class AnalyticsTest : public mk::test::IdentityServerFixture<> {
protected:
    void SetUp() override
    {
        IdentityServerFixture::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function alone, so without this
        // check the code below would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        server.addSessionToken(QStringLiteral("cas_token"));
        configure(QStringLiteral("phc_testkey"));
    }
    // The services hold pointers to this fixture's members, so they are cleared before those
    // members are destroyed.
    void TearDown() override { Analytics::configureServices({}); }

    // Installs a full set of services. A test may call it again to change the project key while
    // keeping the same settings, clock and client.
    void configure(const QString& key)
    {
        Analytics::Services services;
        services.settings = &settings;
        services.clock = &clock;
        services.installMetrics = metrics;
        services.client = &client;
        services.http = &http;
        services.identityURL = server.baseUrl();
        services.projectKey = key;
        Analytics::configureServices(services);
    }

    QStringList capturedNames() const
    {
        QStringList names;
        for (const auto& [name, props] : client.captured)
            names << name;
        return names;
    }

    // Keeps the event loop running while it waits and returns false after 5 s. It accepts more
    // than count events, so a test that needs an exact number must check that itself.
    bool waitForAppEvents(int count)
    {
        return QTest::qWaitFor([&] { return server.appEvents().size() >= count; }, 5000);
    }

    mk::FakeClock clock;
    mk::Settings settings;
    std::shared_ptr<MemoryInstallMetrics> metrics = std::make_shared<MemoryInstallMetrics>();
    RecordingClient client;
};

TEST_F(AnalyticsTest, PrefixesCapturedNamesAndMirrorsOnlyChosenEvents)
{
    Analytics::track("tasks_exported", {{"source", "menu"}});
    Analytics::track("marrowick_tasks_exported", {{"source", "toolbar"}});
    Analytics::track("$screen");
    Analytics::track("marrowick_settings_viewed");
    // A bare name gains the prefix, a name that has it is not prefixed twice, and a dollar name
    // stays as it is. The two exports share a final name but differ in source, so the second is
    // not dropped as a repeat.
    EXPECT_EQ(capturedNames(), (QStringList{"marrowick_tasks_exported", "marrowick_tasks_exported", "$screen",
                                            "marrowick_settings_viewed"}));
    ASSERT_TRUE(waitForAppEvents(1));
    // Waiting for one event cannot show that a second is not still on its way, so the test goes on
    // watching for a while before it counts.
    EXPECT_TRUE(mk::test::neverWithin([&] { return server.appEvents().size() > 1; }));
    ASSERT_EQ(server.appEvents().size(), 1);
    // The mirrored copy carries the name without the prefix, although it was tracked with it.
    EXPECT_EQ(server.appEvents()[0]["event"], "settings_viewed");
}

TEST_F(AnalyticsTest, BaselinePropertiesYieldToTheCaller)
{
    Analytics::track("tasks_exported", {{"platform", "mac"}, {"count", 3}});
    const QVariantMap props = client.captured.at(0).second;
    // The caller's platform wins over the baseline value, while baseline keys the caller did not
    // set are still filled in.
    EXPECT_EQ(props["platform"], "mac");
    EXPECT_EQ(props["count"], 3);
    EXPECT_EQ(props["app_slug"], "marrowick");
    EXPECT_EQ(props["auth_state"], "anonymous");
    EXPECT_FALSE(props.contains("corvane_account_id"));
    // A fresh install: the install id is seeded from the anonymous distinct id.
    const QString distinct = props["distinct_id"].toString();
    EXPECT_TRUE(distinct.startsWith("dev_"));
    EXPECT_EQ(props["install_id"], distinct);
    EXPECT_EQ(metrics->stored, distinct);
}

TEST_F(AnalyticsTest, OptOutDropsEverythingWithoutTouchingTheThrottle)
{
    settings.set(Analytics::kOptOutKey, true);
    // This event is one that the server gets when tracking is on, so the empty server at the end
    // shows that opting out stops the mirror too. The exports below are not mirrored and would
    // prove nothing there.
    Analytics::track("app_relaunched");
    settings.set(Analytics::kOptOutKey, false);
    Analytics::track("tasks_exported");
    Analytics::track("tasks_exported");
    // The first export passes and the second is dropped as a repeat.
    EXPECT_EQ(capturedNames(), QStringList{"marrowick_tasks_exported"});
    EXPECT_TRUE(mk::test::neverWithin([&] { return !server.appEvents().isEmpty(); }));
}

TEST_F(AnalyticsTest, APlaceholderKeyCapturesNothingButStillMirrors)
{
    // With this key neither setup() nor track() reaches the client, but the mirror does not depend
    // on the project key and still sends.
    configure(QStringLiteral("REPLACE_ME"));
    Analytics::setup();
    Analytics::track("app_relaunched");
    EXPECT_TRUE(client.captured.isEmpty());
    EXPECT_TRUE(client.setupKey.isEmpty());
    ASSERT_TRUE(waitForAppEvents(1));
    const mk::IdentityRequest request = server.requestsTo("/api/app-events").first();
    // No account has been configured, so the request must go out without credentials.
    EXPECT_TRUE(request.header("authorization").isEmpty());
    EXPECT_TRUE(request.header("x-corvane-app-session").isEmpty());
    const auto& body = server.appEvents()[0];
    EXPECT_EQ(body["event"], "app_relaunched");
    EXPECT_EQ(body["install_channel"], "direct");
    EXPECT_TRUE(body["distinct_id"].get<std::string>().starts_with("dev_"));
    EXPECT_EQ(body["properties"]["auth_state"], "anonymous");
}

TEST_F(AnalyticsTest, SignedInEventsCarryTheAccountAndSession)
{
    // A session token is not enough: with the id acct_1 the event stays anonymous, while ca_42
    // below makes it authenticated.
    Analytics::configureAuthContext(QStringLiteral("acct_1"), QStringLiteral("cas_token"));
    Analytics::track("auth_started");
    EXPECT_EQ(client.captured.at(0).second["auth_state"], "anonymous");

    Analytics::configureAuthContext(QStringLiteral("ca_42"), QStringLiteral("cas_token"));
    Analytics::track("auth_completed");
    const QVariantMap props = client.captured.at(1).second;
    EXPECT_EQ(props["distinct_id"], "ca_42");
    EXPECT_EQ(props["corvane_account_id"], "ca_42");
    EXPECT_EQ(props["auth_state"], "authenticated");

    ASSERT_TRUE(waitForAppEvents(2));
    const auto requests = server.requestsTo("/api/app-events");
    // Looks the signed-in request up by its header, so the check does not depend on which of the
    // two arrived first.
    const auto signedIn = std::find_if(requests.begin(), requests.end(), [](const mk::IdentityRequest& r) {
        return !r.header("authorization").isEmpty();
    });
    ASSERT_NE(signedIn, requests.end());
    EXPECT_EQ(signedIn->header("authorization"), "Bearer cas_token");
    EXPECT_EQ(signedIn->header("x-corvane-app-session"), "cas_token");

    // Passes the reset on to the client and forgets the account, so the next event is anonymous
    // again.
    Analytics::reset();
    EXPECT_EQ(client.resets, 1);
    Analytics::track("tasks_exported");
    EXPECT_EQ(client.captured.last().second["auth_state"], "anonymous");
}

TEST_F(AnalyticsTest, FirstOpenFiresOncePerInstall)
{
    Analytics::emitLaunchSpine();
    // The stored time is the fake clock's start, which shows that it comes from the injected
    // clock.
    EXPECT_EQ(settings.stringValue(Analytics::kFirstOpenedAtKey), QStringLiteral("2026-01-01T00:00:00Z"));
    clock.advanceSeconds(120);
    Analytics::emitLaunchSpine();
    EXPECT_EQ(capturedNames(), (QStringList{"marrowick_app_first_opened", "marrowick_app_relaunched"}));

    // The flag outlives the settings: a wiped settings file still relaunches.
    settings.remove(Analytics::kFirstOpenedAtKey);
    // This launch repeats app_relaunched, so time must pass first or the throttle could drop it as
    // a repeat.
    clock.advanceSeconds(120);
    Analytics::emitLaunchSpine();
    EXPECT_EQ(capturedNames().last(), QStringLiteral("marrowick_app_relaunched"));
    // A relaunch does not write the first-open time again; the install metrics flag alone decides
    // which event fires.
    EXPECT_FALSE(settings.contains(Analytics::kFirstOpenedAtKey));
}

TEST_F(AnalyticsTest, ReplacesADistinctIdWithoutItsPrefix)
{
    // An id that does not start with "dev_" is not kept: a new lower-case one is made and stored,
    // and the second call below returns it unchanged.
    settings.set(Analytics::kDistinctIdKey, QStringLiteral("legacy-42"));
    const QString id = Analytics::legacyDistinctID();
    EXPECT_TRUE(id.startsWith("dev_"));
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(settings.stringValue(Analytics::kDistinctIdKey), id);
    EXPECT_EQ(Analytics::legacyDistinctID(), id);
}

TEST(AnalyticsSanitize, MakesValuesSafeForJson)
{
    const QVariantMap out = Analytics::sanitizeForJSON({
        {"when", QDateTime(QDate(2026, 3, 1), QTime(8, 15, 30, 125), Qt::UTC)},
        {"ints", QVariantList{1, 2, 3}},
        {"mixed", QVariantList{7, QVariantMap{{"at", QUrl("https://x.test/a b")}}}},
        {"ratio", 0.5f},
        {"link", QUrl("https://x.test/p")},
    });
    // The 125 ms are cut off, leaving whole seconds in UTC.
    EXPECT_EQ(out["when"], "2026-03-01T08:15:30Z");
    EXPECT_EQ(out["ints"], (QVariantList{1, 2, 3}));
    // A list of plain integers stays as it is, but in a mixed list the number 7 becomes the text
    // "7". The map inside is cleaned in turn, so its URL becomes text with the space encoded.
    EXPECT_EQ(out["mixed"], (QVariantList{"7", QVariantMap{{"at", "https://x.test/a%20b"}}}));
    // A float is widened to double; 0.5 is exact in both types.
    EXPECT_EQ(out["ratio"].typeId(), QMetaType::Double);
    EXPECT_EQ(out["link"], "https://x.test/p");
}

} // namespace
