/*
 * Checks two text readers against tables of cases: the parser that turns a deprecation header into
 * a list of notices, and the comparison of dotted version numbers. Each row carries a name, its
 * input and the expected result, and one test body per table runs the rows, so a new rule needs
 * only a new row. Expected dates go through the account code's own date reader, so they compare as
 * timestamps and not as text.
 */
#include "account/CorvaneDeprecationParser.h"
#include "account/CorvaneJSON.h"
#include "account/Semver.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using mk::CorvaneDeprecationNotice;

namespace {

std::optional<mk::Timestamp> at(const char* text)
{
    return mk::CorvaneJSON::parseDateTime(QString::fromLatin1(text));
}

struct HeaderCase {
    const char* name;
    const char* header;
    // In the order the header gives them; an empty list means the header held nothing usable.
    QList<CorvaneDeprecationNotice> notices;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing row would be shown as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class CorvaneDeprecationParserTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CorvaneDeprecationParserTable, Parses)
{
    EXPECT_EQ(mk::CorvaneDeprecationParser::parse(QByteArrayView(GetParam().header)), GetParam().notices);
}

// A comma ends a notice even inside a reason: in "reason=a, b" the reason is a, and b becomes an
// unknown kind that is dropped. An unreadable optional value only leaves its field empty, but a
// client notice without a min-version is dropped whole. The names become test names, so they must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneDeprecationParserTable,
    ::testing::Values(
        HeaderCase{"empty", "", {}}, HeaderCase{"onlySeparators", " , ,, ", {}},
        HeaderCase{"endpointBare", "endpoint", {CorvaneDeprecationNotice::endpoint({}, {}, {})}},
        HeaderCase{
            "capitalKind", "ENDPOINT; reason=old", {CorvaneDeprecationNotice::endpoint({}, {}, QStringLiteral("old"))}},
        HeaderCase{"endpointFull",
                   "endpoint; replacement=https://id.test/v2; expires=2025-09-30T12:00:00Z; reason=moved",
                   {CorvaneDeprecationNotice::endpoint(QUrl("https://id.test/v2"), at("2025-09-30T12:00:00Z"),
                                                       QStringLiteral("moved"))}},
        HeaderCase{"bareDateExpires",
                   "endpoint; expires=2025-09-30",
                   {CorvaneDeprecationNotice::endpoint({}, at("2025-09-30T00:00:00Z"), {})}},
        HeaderCase{"badDateKeepsNotice",
                   "endpoint; expires=soon; replacement=not a url",
                   {CorvaneDeprecationNotice::endpoint({}, {}, {})}},
        HeaderCase{"fractionIsNotADate",
                   "endpoint; expires=2025-09-30T12:00:00.5Z",
                   {CorvaneDeprecationNotice::endpoint({}, {}, {})}},
        HeaderCase{"clientMixedCaseKey",
                   "client; Min-Version = 2.0.0 ; current=2.3; reason=\"old\"",
                   {CorvaneDeprecationNotice::client("2.0.0", QStringLiteral("2.3"), QStringLiteral("\"old\""))}},
        HeaderCase{"clientWithoutMin", "client; current=2.3", {}},
        HeaderCase{"clientEmptyMin", "client; min-version=", {}},
        HeaderCase{"valueWithEquals",
                   "client; min-version=1; reason=a=b",
                   {CorvaneDeprecationNotice::client("1", {}, QStringLiteral("a=b"))}},
        HeaderCase{"leadingEquals", "client; ==min-version=3", {CorvaneDeprecationNotice::client("3", {}, {})}},
        HeaderCase{
            "laterKeyWins", "client; min-version=1; min-version=2", {CorvaneDeprecationNotice::client("2", {}, {})}},
        HeaderCase{"unknownKindSkipped",
                   "endpoint, sunset; at=1, client; min-version=9.0.0",
                   {CorvaneDeprecationNotice::endpoint({}, {}, {}), CorvaneDeprecationNotice::client("9.0.0", {}, {})}},
        HeaderCase{"commaSplitsValues",
                   "endpoint; reason=a, b",
                   {CorvaneDeprecationNotice::endpoint({}, {}, QStringLiteral("a"))}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CorvaneDeprecationParser, NoHeaderGivesNothing)
{
    EXPECT_TRUE(mk::CorvaneDeprecationParser::parse(std::nullopt).isEmpty());
}

struct SemverCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;
};

void PrintTo(const SemverCase& c, std::ostream* os)
{
    *os << c.name;
}

class SemverTable : public ::testing::TestWithParam<SemverCase> {};

TEST_P(SemverTable, Compares)
{
    EXPECT_EQ(mk::Semver::compare(QString::fromLatin1(GetParam().a), QString::fromLatin1(GetParam().b)),
              GetParam().expected);
    // Swapping the sides must flip the sign; for equal versions the expected 0 stays 0.
    EXPECT_EQ(mk::Semver::compare(QString::fromLatin1(GetParam().b), QString::fromLatin1(GetParam().a)),
              -GetParam().expected);
}

// Missing trailing parts count as zero, so 1.2 equals 1.2.0, but empty parts are skipped: 1..2 is
// read as 1.2 and not as 1.0.2. The part 3-beta ranks below 1 instead of being read as 3, and a
// number too large for 64 bits still ranks above 1.
INSTANTIATE_TEST_SUITE_P(Table, SemverTable,
                         ::testing::Values(SemverCase{"trailingZero", "1.2", "1.2.0", 0},
                                           SemverCase{"numeric", "1.10", "1.9", 1},
                                           SemverCase{"nonNumeric", "1.2.3-beta", "1.2.1", -1},
                                           SemverCase{"empty", "", "0", 0}, SemverCase{"emptyParts", "1..2", "1.2", 0},
                                           SemverCase{"huge", "99999999999999999999999", "1", 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
