#include "diagnostics/ErrorEventDigest.h"
#include "diagnostics/LoggedError.h"
#include "support/ParamNames.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <gtest/gtest.h>

using mk::ErrorEventDigest;
using mk::Timestamp;

namespace {

struct NormalizeCase {
    const char* message;
    std::optional<QString> exceptionType;
    const char* expected;
};

MK_PRINT_ROW_AS(NormalizeCase, message)

class NormalizeTable : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTable, ReducesMessagesToTemplates)
{
    const auto& c = GetParam();
    EXPECT_EQ(ErrorEventDigest::normalizeMessage(QString::fromUtf8(c.message), c.exceptionType).toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, NormalizeTable,
    ::testing::Values(
        NormalizeCase{"Sync FAILED for Alice@Example.com at 2026-03-01T08:15:30.125+01:00 id "
                      "123E4567-E89B-12D3-A456-426614174000 acct ca_9f8e-77 file /home/alice/data.db hash "
                      "0123456789abcdef0123456789abcdef01234567 code 54321",
                      std::nullopt,
                      "sync failed for <email> at <ts> id <uuid> acct <ca_id> file <path> hash <hex> code <n>"},
        NormalizeCase{"retry 1 of 22 after 333ms", std::nullopt, "retry 1 of 22 after 333ms"},
        NormalizeCase{"due 2026-03-01 missing", std::nullopt, "due <n>-03-01 missing"},
        NormalizeCase{"C:\\Users\\bob\\file.txt not found", std::nullopt, "<path> not found"},
        NormalizeCase{"  Sync \t Failed\nNow  ", std::nullopt, "sync failed now"},
        NormalizeCase{"Oops", QStringLiteral("DecodingError"), "oops DecodingError"},
        NormalizeCase{"Oops", std::nullopt, "oops"}, NormalizeCase{"Oops", QString(), "oops"},
        NormalizeCase{" \t\n ", std::nullopt, " \t\n "}),
    [](const auto& testCase) {
        return mk::test::paramName(testCase.index, QString::fromUtf8(testCase.param.message));
    });

TEST(ErrorEventDigest, NamesTheInnermostType)
{
    EXPECT_EQ(ErrorEventDigest::typeName({QStringLiteral("mk::DiagnosticError"), {}}),
              QStringLiteral("DiagnosticError"));
    EXPECT_EQ(ErrorEventDigest::typeName({QStringLiteral("mk::Outer::Inner"), {}}), QStringLiteral("Inner"));
    EXPECT_EQ(ErrorEventDigest::typeName({QString(), {}}), QStringLiteral("Error"));
    EXPECT_EQ(ErrorEventDigest::typeName(mk::LoggedError::of(std::runtime_error("x"))),
              QStringLiteral("runtime_error"));
}

TEST(ErrorEventDigest, DigestsTheFirstThreeFramesByTheirNames)
{
    const QString bare = ErrorEventDigest::computeFrameDigest({"foo", "bar", "baz"});
    EXPECT_EQ(bare, QStringLiteral("04fb152895ae"));
    EXPECT_EQ(ErrorEventDigest::computeFrameDigest({"  Foo(a: Int) -> String", "bar(x, y)", "baz", "q", "r"}), bare);
}

TEST(ErrorEventDigest, FingerprintsWithATrailingSeparatorWithoutFrames)
{
    EXPECT_EQ(ErrorEventDigest::fingerprint("marrowick", "mac", "warn", "sync", "task write failed: category=sync",
                                            std::nullopt),
              QStringLiteral("4126e122da53763c"));
    EXPECT_NE(ErrorEventDigest::fingerprint("marrowick", "mac", "warn", "auth", "task write failed: category=sync",
                                            std::nullopt),
              QStringLiteral("4126e122da53763c"));
}

TEST(ErrorEventDigest, DailyTokenFollowsTheUtcDay)
{
    mk::test::TimeZonePin zone(QStringLiteral("Pacific/Auckland"));
    const auto at = [](int day, int h, int m, int s, int ms) {
        return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, day), QTime(h, m, s, ms), Qt::UTC));
    };
    EXPECT_EQ(ErrorEventDigest::computeDailyToken("install-1", at(1, 0, 0, 0, 0)), QStringLiteral("bbd14b4688c47603"));
    EXPECT_EQ(ErrorEventDigest::computeDailyToken("install-1", at(1, 23, 59, 59, 999)),
              QStringLiteral("bbd14b4688c47603"));
    EXPECT_EQ(ErrorEventDigest::computeDailyToken("install-1", at(2, 0, 0, 0, 0)), QStringLiteral("5b21902c6b7024d4"));
}

} // namespace
