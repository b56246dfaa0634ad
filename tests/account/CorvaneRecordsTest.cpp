/*
 * Checks the account records at their text boundary: error messages as shown to the user, dates,
 * and the JSON form of accounts, version policies and sign-in responses. Errors and dates run
 * through tables, where each row becomes a named test. The record tests parse JSON text with
 * CorvaneJSON, build the record with fromJson and often write it back with toJson. They fix one
 * common line: unknown keys are ignored, while a wrong type, a missing required key or a loose
 * date throws JsonDecodingError.
 */
#include "account/CasResponse.h"
#include "account/CorvaneAccount.h"
#include "account/CorvaneError.h"
#include "account/CorvaneJSON.h"
#include "account/LibVersionPolicy.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using mk::CorvaneError;
using mk::CorvaneJSON;

namespace {

// One row of the error table; name becomes the suffix of the test name, and text is the expected
// message in UTF-8.
struct ErrorText {
    const char* name;
    CorvaneError error;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorText. Without it, failures would print the row as raw bytes.
void PrintTo(const ErrorText& c, std::ostream* os)
{
    *os << c.name;
}

class CorvaneErrorText : public ::testing::TestWithParam<ErrorText> {};

TEST_P(CorvaneErrorText, ReadsAsTheUserSeesIt)
{
    EXPECT_EQ(GetParam().error.errorDescription(), QString::fromUtf8(GetParam().text));
    // what() has to carry the same UTF-8 text, so a handler that knows only std::exception shows
    // the same message.
    EXPECT_STREQ(GetParam().error.what(), GetParam().text);
}

// The lambda at the end supplies the test names. GoogleTest requires them to be unique and limited
// to letters, digits and underscores, so a new row must not use a hyphen or repeat a name. Codes
// and field names show up in the text when given, but the keychain status does not: -25291 appears
// nowhere in its message.
INSTANTIATE_TEST_SUITE_P(
    AllCases, CorvaneErrorText,
    ::testing::Values(
        ErrorText{"serverNoCode", CorvaneError::serverError(503), "Server error (503)."},
        ErrorText{"serverCode", CorvaneError::serverError(503, "maintenance"),
                  "Server error (503 \u2014 maintenance)."},
        ErrorText{"malformedNoField", CorvaneError::malformedResponse(), "Couldn't read the server response."},
        ErrorText{"malformedField", CorvaneError::malformedResponse("expires_at"),
                  "Couldn't read the server response (expires_at)."},
        ErrorText{"authorizationFailed", CorvaneError::authorizationFailed("empty_response"),
                  "Sign-in failed: empty_response"},
        ErrorText{"keychain", CorvaneError::keychainFailure(-25291), "Couldn't save your sign-in on this computer."},
        ErrorText{"clientKilled", CorvaneError::clientKilled(QUrl("https://x.test/new")),
                  "This version is no longer supported. Please update."},
        ErrorText{"requiresUpgrade", CorvaneError::requiresUpgrade("2.1.0"),
                  "Please update to version 2.1.0 or later."},
        ErrorText{"dpop", CorvaneError::dpopUnavailable("sign_failed"), "Device security key unavailable: sign_failed"},
        ErrorText{"notSignedIn", CorvaneError::notSignedIn(), "Sign in to continue."},
        ErrorText{"sessionExpired", CorvaneError::sessionExpired(), "Your session expired. Please sign in again."},
        ErrorText{"network", CorvaneError::networkUnavailable(), "Can't reach the network. Try again."},
        ErrorText{"cancelled", CorvaneError::authorizationCancelled(), "Sign-in was cancelled."}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CorvaneError, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(CorvaneError::sessionExpired(), CorvaneError::sessionExpired());
    EXPECT_EQ(CorvaneError::networkUnavailable(), CorvaneError::networkUnavailable());
    EXPECT_NE(CorvaneError::serverError(500), CorvaneError::serverError(500, "x"));
    // An empty code is still a code: it differs from none at all.
    EXPECT_NE(CorvaneError::serverError(500, ""), CorvaneError::serverError(500));
    EXPECT_NE(CorvaneError::clientKilled(QUrl("https://a.test")), CorvaneError::clientKilled(QUrl("https://b.test")));
    EXPECT_NE(CorvaneError::clientKilled(), CorvaneError::clientKilled(QUrl("https://a.test")));
    EXPECT_NE(CorvaneError::keychainFailure(1), CorvaneError::keychainFailure(2));
    // Equal payloads are not enough, the kind must match too.
    EXPECT_NE(CorvaneError::authorizationFailed("a"), CorvaneError::dpopUnavailable("a"));
}

// A row without millis is a text that must be refused.
struct DateCase {
    const char* name;
    const char* text;
    std::optional<qint64> millis;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

class CorvaneJSONDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(CorvaneJSONDates, ReadsOnlyRfc3339)
{
    const DateCase& c = GetParam();
    if (c.millis) {
        EXPECT_EQ(CorvaneJSON::decodeDate(c.text).toMillis(), *c.millis);
    } else {
        try {
            CorvaneJSON::decodeDate(c.text);
            FAIL() << "accepted " << c.text;
        } catch (const mk::JsonDecodingError& e) {
            // The message repeats the rejected text unchanged, which lets a log reader find the
            // bad value.
            EXPECT_EQ(std::string(e.what()), std::string("Bad ISO 8601 date: ") + c.text);
        }
    }
}

constexpr qint64 k0930 = 1'772'357'400'000; // 2026-03-01T09:30:00Z

// Offsets are subtracted to reach UTC: 11:30 at +02:00 and 04:00 at -05:30 are both 09:30Z. The
// last two rows look valid as local times but leave the range of years 1 to 9999 once converted:
// 00:30 at +01:00 falls back into year 0, and 23:30 at -01:00 runs on into year 10000.
INSTANTIATE_TEST_SUITE_P(Table, CorvaneJSONDates,
                         ::testing::Values(DateCase{"fraction", "2026-03-01T09:30:00.250Z", k0930 + 250},
                                           DateCase{"plain", "2026-03-01T09:30:00Z", k0930},
                                           DateCase{"offset", "2026-03-01T11:30:00+02:00", k0930},
                                           DateCase{"negativeOffset", "2026-03-01T04:00:00-05:30", k0930},
                                           DateCase{"leapDay", "2024-02-29T00:00:00Z", 1'709'164'800'000},
                                           DateCase{"bareDate", "2026-03-01", std::nullopt},
                                           DateCase{"noZone", "2026-03-01T09:30:00", std::nullopt},
                                           DateCase{"space", "2026-03-01 09:30:00Z", std::nullopt},
                                           DateCase{"lowerT", "2026-03-01t09:30:00Z", std::nullopt},
                                           DateCase{"badDay", "2026-02-30T09:30:00Z", std::nullopt},
                                           DateCase{"badHour", "2026-03-01T24:00:00Z", std::nullopt},
                                           DateCase{"emptyFraction", "2026-03-01T09:30:00.Z", std::nullopt},
                                           DateCase{"trailing", "2026-03-01T09:30:00Zx", std::nullopt},
                                           DateCase{"beforeYearOne", "0001-01-01T00:30:00+01:00", std::nullopt},
                                           DateCase{"afterYear9999", "9999-12-31T23:30:00-01:00", std::nullopt}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CorvaneJSON, WritesMillisecondsAndZ)
{
    // The fraction is written with three digits even when it is zero, so the text has a constant
    // width.
    EXPECT_EQ(CorvaneJSON::encodeDate(mk::Timestamp::fromMillis(k0930)), "2026-03-01T09:30:00.000Z");
    EXPECT_EQ(CorvaneJSON::encodeDate(mk::Timestamp::fromMillis(k0930 + 250)), "2026-03-01T09:30:00.250Z");
    EXPECT_EQ(CorvaneJSON::encodeDate(mk::Timestamp::fromMillis(0)), "1970-01-01T00:00:00.000Z");
    // 1772357400 is the same moment as k0930 in seconds, yet a number is refused: dates must be
    // strings.
    EXPECT_THROW(CorvaneJSON::decodeDate(1772357400), mk::JsonDecodingError);
}

TEST(CorvaneAccount, ProvidersAreOptionalAndStrict)
{
    using mk::CorvaneAccount;
    const auto decode = [](const char* text) { return CorvaneAccount::fromJson(CorvaneJSON::parse(text)); };
    // The unknown key x is ignored, so a server may add fields without breaking this reader.
    const CorvaneAccount bare = decode(R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","x":1})");
    EXPECT_FALSE(bare.providers.has_value());
    EXPECT_FALSE(bare.toJson().contains("providers"));
    // An explicit null reads the same as an absent key.
    EXPECT_FALSE(decode(R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","providers":null})").providers);
    const CorvaneAccount empty = decode(R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","providers":[]})");
    // An empty list is kept apart from no list: it survives the round trip as [] and makes the
    // records unequal below.
    ASSERT_TRUE(empty.providers.has_value());
    EXPECT_EQ(CorvaneJSON::serialize(empty.toJson()),
              R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","providers":[]})");
    const CorvaneAccount two = decode(
        R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","providers":["email-link","google.com"]})");
    EXPECT_EQ(two.providers, (QList<mk::CorvaneProvider>{mk::CorvaneProvider::EmailLink, mk::CorvaneProvider::Google}));
    // One unknown provider rejects the whole account; it is not skipped.
    EXPECT_THROW(decode(R"({"corvane_account_id":"ca_1","email_primary":"a@b.c","providers":["phone"]})"),
                 mk::JsonDecodingError);
    EXPECT_THROW(decode(R"({"corvane_account_id":"ca_1"})"), mk::JsonDecodingError);
    // The id must be a plain string in JSON, although the C++ type wraps it in a struct.
    EXPECT_THROW(decode(R"({"corvane_account_id":{"raw":"ca_1"},"email_primary":"a"})"), mk::JsonDecodingError);
    EXPECT_EQ(bare.toJson()["corvane_account_id"], "ca_1");
    EXPECT_NE(bare, empty);
}

TEST(CorvaneAccountID, WellFormedIsCaFollowedByLowerCaseUuidV7)
{
    // The 7 that opens the third group is the UUID version, and the b that opens the fourth is a
    // valid variant digit (8, 9, a or b).
    const QString good = QStringLiteral("ca_01890a5d-ac96-774b-bcce-b302099a8057");
    EXPECT_TRUE(mk::CorvaneAccountID{good}.isWellFormed());
    // Each value breaks one rule: upper-case hex after a restored prefix, version 4, variant digit
    // c, no ca_ prefix, a leading space, and one character too many. The last two show that the
    // whole string must match, not just a part of it.
    for (const QString& bad :
         {good.toUpper().replace("CA_", "ca_"), QStringLiteral("ca_01890a5d-ac96-474b-bcce-b302099a8057"),
          QStringLiteral("ca_01890a5d-ac96-774b-ccce-b302099a8057"), good.mid(3), QStringLiteral(" ") + good,
          good + QStringLiteral("0")})
        EXPECT_FALSE(mk::CorvaneAccountID{bad}.isWellFormed()) << bad.toStdString();
}

TEST(LibVersionPolicy, CamelCaseKeysAndStrictDates)
{
    using mk::LibVersionPolicy;
    const LibVersionPolicy p = LibVersionPolicy::fromJson(
        CorvaneJSON::parse(R"({"minVersion":"1.0","currentVersion":null,"expires":"2026-06-30T00:00:00Z"})"));
    EXPECT_EQ(p.minVersion, QStringLiteral("1.0"));
    EXPECT_FALSE(p.currentVersion.has_value());
    // The null currentVersion is left out rather than written as null, keys come out in
    // alphabetical order, and the date gains its .000.
    EXPECT_EQ(CorvaneJSON::serialize(p.toJson()), R"({"expires":"2026-06-30T00:00:00.000Z","minVersion":"1.0"})");
    LibVersionPolicy noExpiry = p;
    noExpiry.expires.reset();
    EXPECT_NE(p, noExpiry);
    // A date without a time is refused here too; the field is optional, but once present it must
    // be valid.
    EXPECT_THROW(LibVersionPolicy::fromJson(CorvaneJSON::parse(R"({"expires":"2026-06-30"})")), mk::JsonDecodingError);
}

TEST(CasResponse, RequiredKeysOnlyAndRoundTrip)
{
    // Holds just the required keys, plus an extra one that must be ignored.
    const char* full = R"({"ok":true,"cas":"cas_1","expires_at":"2026-03-01T09:30:00Z","corvane_account_id":"ca_1",
        "email":"a@b.c","app_slug":"marrowick","extra":[1,2]})";
    const mk::CasResponse r = mk::CasResponse::fromJson(CorvaneJSON::parse(full));
    EXPECT_FALSE(r.refreshToken || r.sessionToken || r.expiresIn || r.platform || r.appDataToken ||
                 r.appDataTokenExpiresAt || r.libVersionPolicy);
    // Comparing records rather than texts is deliberate: extra is lost and the date is rewritten
    // with milliseconds, so the JSON differs while the record does not.
    EXPECT_EQ(mk::CasResponse::fromJson(r.toJson()), r);

    // In order: email is missing, expires_at is a number, ok is a string, cas is null, and the top
    // level is an array. A null counts as absent only for optional keys; for a required one it is
    // an error.
    for (
        const char* bad :
        {R"({"ok":true,"cas":"c","expires_at":"2026-03-01T09:30:00Z","corvane_account_id":"a","app_slug":"m"})",
         R"({"ok":true,"cas":"c","expires_at":1772357400,"corvane_account_id":"a","email":"e","app_slug":"m"})",
         R"({"ok":"yes","cas":"c","expires_at":"2026-03-01T09:30:00Z","corvane_account_id":"a","email":"e","app_slug":"m"})",
         R"({"ok":true,"cas":null,"expires_at":"2026-03-01T09:30:00Z","corvane_account_id":"a","email":"e","app_slug":"m"})",
         R"([1])"})
        EXPECT_THROW(mk::CasResponse::fromJson(CorvaneJSON::parse(bad)), mk::JsonDecodingError) << bad;
}

} // namespace
