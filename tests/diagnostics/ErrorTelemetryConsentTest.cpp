#include "diagnostics/ErrorTelemetryConsent.h"
#include "diagnostics/GeoProbeClient.h"
#include "platform/Settings.h"
#include "support/Await.h"
#include "support/IdentityServerFixture.h"

#include <gtest/gtest.h>

using mk::ErrorTelemetryConsent;
using mk::GeoProbeClient;
using Keys = mk::ErrorTelemetryConsent::Keys;

namespace {

TEST(ErrorTelemetryConsent, FollowsTheChoiceThenTheRegion)
{
    struct Case {
        std::optional<bool> region;
        std::optional<bool> choice;
        bool enabled;
        bool euPromptDue;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, false},
        {false, std::nullopt, true, false},
        {true, std::nullopt, false, true},
        {true, true, true, false},
        {true, false, false, false},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        mk::Settings settings;
        if (c.region)
            settings.set(Keys::resolvedIsEU, *c.region);
        if (c.choice)
            ErrorTelemetryConsent::setEnabled(*c.choice, settings);
        SCOPED_TRACE(testing::Message() << "region " << c.region.value_or(-1) << " choice " << c.choice.value_or(-1));
        EXPECT_EQ(ErrorTelemetryConsent::isEnabled(settings), c.enabled);
        EXPECT_EQ(ErrorTelemetryConsent::shouldShowEUOptIn(settings), c.euPromptDue);
    }
}

TEST(ErrorTelemetryConsent, NotesAreDueUntilMarkedShown)
{
    mk::Settings settings;
    settings.set(Keys::resolvedIsEU, true);
    EXPECT_TRUE(ErrorTelemetryConsent::shouldShowOptOutNote(settings));
    ErrorTelemetryConsent::markOptOutNoteShown(settings);
    EXPECT_FALSE(ErrorTelemetryConsent::shouldShowOptOutNote(settings));
    EXPECT_TRUE(ErrorTelemetryConsent::shouldShowEUOptIn(settings));
    ErrorTelemetryConsent::markEUOptInShown(settings);
    EXPECT_FALSE(ErrorTelemetryConsent::shouldShowEUOptIn(settings));
}

class GeoProbeTest : public mk::test::IdentityServerFixture<> {
protected:
    bool probe() { return mk::test::await(GeoProbeClient::probe(http, server.baseUrl(), settings)); }

    mk::Settings settings;
};

TEST_F(GeoProbeTest, CachesEveryDecodableAnswerWhateverTheStatus)
{
    server.setGeoIsEU(true);
    EXPECT_TRUE(probe());
    EXPECT_EQ(GeoProbeClient::cachedIsEU(settings), true);
    EXPECT_EQ(server.requests().last().method, "GET");
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/api/geo"));

    // A traveller gets reports back at the next launch.
    server.setGeoIsEU(false);
    EXPECT_FALSE(probe());
    EXPECT_EQ(GeoProbeClient::cachedIsEU(settings), false);
    EXPECT_TRUE(ErrorTelemetryConsent::isEnabled(settings));

    server.respondNext("/api/geo", 503, R"({"eu":true})");
    EXPECT_TRUE(probe());
    EXPECT_EQ(GeoProbeClient::cachedIsEU(settings), true);
}

TEST_F(GeoProbeTest, KeepsTheCacheWhenTheAnswerIsUnusable)
{
    settings.set(Keys::resolvedIsEU, true);
    server.respondNext("/api/geo", 200, R"({"region":"eu"})");
    server.respondNext("/api/geo", 200, R"({"eu":"yes"})");
    server.respondNext("/api/geo", 200, "<html>");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(probe());
    EXPECT_EQ(GeoProbeClient::cachedIsEU(settings), true);

    mk::Settings fresh;
    EXPECT_FALSE(mk::test::await(GeoProbeClient::probe(http, QUrl("http://127.0.0.1:1"), fresh)));
    EXPECT_FALSE(GeoProbeClient::cachedIsEU(fresh).has_value());
}

} // namespace
