/*
 * Pins down which parts of a request may reach the log and which raw strings the account code
 * accepts. The redaction tests feed in endpoints and errors that carry secrets in their query and
 * compare the resulting field maps. The value tests check the version line and the round trip
 * between enum cases and raw strings.
 */
#include "account/AuthScheme.h"
#include "account/CorvaneAccountLibrary.h"
#include "account/CorvaneLogLevel.h"
#include "account/CorvaneRedaction.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using mk::CorvaneRedaction;

namespace {

TEST(CorvaneRedaction, EndpointsLoseQueryAndFragment)
{
    EXPECT_EQ(CorvaneRedaction::endpoint("/api/app-data-token"), QStringLiteral("/api/app-data-token"));
    EXPECT_EQ(CorvaneRedaction::endpoint("/api/x?token=secret#frag"), QStringLiteral("/api/x"));
    // The cut falls at whichever of ? and # comes first, so a ? inside the fragment changes
    // nothing.
    EXPECT_EQ(CorvaneRedaction::endpoint("/api/x#a?b"), QStringLiteral("/api/x"));
    EXPECT_EQ(CorvaneRedaction::endpoint("?code=1"), QString());
    EXPECT_EQ(CorvaneRedaction::endpoint(""), QString());
}

TEST(CorvaneRedaction, FieldMapsNameWhatFailedOnly)
{
    const mk::CorvaneLogFields bare = CorvaneRedaction::decodeFailure("/api/x?q=1");
    // Comparing the whole map makes one extra field fail the test, not just a wrong value.
    EXPECT_EQ(bare, (mk::CorvaneLogFields{{"endpoint", "/api/x"}, {"class", "decode"}}));
    EXPECT_EQ(CorvaneRedaction::decodeFailure("/api/x", QStringLiteral("CasResponse")).value("field"), "CasResponse");

    const mk::HttpError error{mk::HttpErrorKind::Timeout,
                              QStringLiteral("timed out talking to https://id.test/?cas=1")};
    // The endpoint and the error message both contain cas=, so the loop below catches a leak from
    // either source.
    const mk::CorvaneLogFields transport = CorvaneRedaction::transportFailure("/api/x?cas=1", error);
    QStringList keys = transport.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"class", "endpoint", "error_code", "error_domain", "url_error"}));
    for (const QString& value : transport)
        EXPECT_FALSE(value.contains("cas=")) << value.toStdString();
    EXPECT_FALSE(CorvaneRedaction::transportFailure("/api/x", std::runtime_error("boom")).contains("url_error"));
}

TEST(CorvaneConfigValues, VersionLineSchemesAndLevels)
{
    EXPECT_EQ(mk::CorvaneAccountLibrary::versionLine("1.0 (7)"), QStringLiteral("CorvaneAccount/0.9.2 (1.0 (7))"));
    EXPECT_EQ(mk::CorvaneAccountLibrary::libVersion, QStringLiteral("0.9.2"));
    EXPECT_EQ(mk::AuthSchemes::fromRawValue("systemBrowser"), mk::AuthScheme::SystemBrowser);
    // Raw values match by exact case: a capital S finds no scheme.
    EXPECT_FALSE(mk::AuthSchemes::fromRawValue("SystemBrowser").has_value());
    for (mk::AuthScheme scheme : mk::AuthSchemes::allCases())
        EXPECT_EQ(mk::AuthSchemes::fromRawValue(mk::AuthSchemes::rawValue(scheme)), scheme);
    EXPECT_EQ(mk::CorvaneLogLevels::allCases().size(), 4);
    EXPECT_EQ(mk::CorvaneLogLevels::fromRawValue("warning"), mk::CorvaneLogLevel::Warning);
    EXPECT_FALSE(mk::CorvaneLogLevels::fromRawValue("warn").has_value());
}

} // namespace
