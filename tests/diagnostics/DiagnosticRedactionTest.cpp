#include "cloud/identity/IdentityServer.h"
#include "diagnostics/DiagnosticRedaction.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using mk::DiagnosticRedaction;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

MK_PRINT_ROW_AS(Case, input)

class RedactionTable : public ::testing::TestWithParam<Case> {};

TEST_P(RedactionTable, RedactsAsTheRulesSay)
{
    const Case& c = GetParam();
    EXPECT_EQ(DiagnosticRedaction::redact(QString::fromUtf8(c.input)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RedactionTable,
    ::testing::Values(Case{"", ""}, Case{"task_write_failed retry", "task_write_failed retry"},
                      // signed token, alone and behind a bearer word
                      Case{"tok eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl end", "tok <jwt> end"},
                      Case{"Authorization: Bearer eyJhbGciOi.eyJzdWIiOiIx.c2ln", "Authorization: Bearer <jwt>"},
                      Case{"header bEaReR abc.DEF-123_=", "header Bearer <redacted>"},
                      // key words keep their spelling, always get a colon, swallow punctuation
                      Case{"status code=404 retry", "status code:<redacted> retry"},
                      Case{"PASSWORD = hunter2, next", "PASSWORD:<redacted> next"},
                      Case{"refresh_token: abc def", "refresh_token:<redacted> def"},
                      Case{"errorcode=5 error_code=6", "errorcode=5 error_code=6"},
                      // identity-server prefixes need a word boundary
                      Case{"session cas_AbC.1-2_x done", "session cas_<redacted> done"},
                      Case{"account ca_0f3e-11 ok", "account ca_<redacted> ok"},
                      Case{"pca_77 and orca_12", "pca_<redacted> and orca_12"},
                      Case{"mail alice.b+x@example.co.uk now", "mail <redacted> now"},
                      Case{"/Users/alice/Library/Logs", "/Users/<redacted>/Library/Logs"},
                      Case{"open /home/bob/.config/x failed", "open /home/<redacted>/.config/x failed"},
                      // over-redaction the rules imply
                      Case{"from 192.168.0.12 on", "from <ipv4_redacted> on"},
                      Case{"version 1.2.3.4", "version <ipv4_redacted>"},
                      Case{"fe80::1ff:fe23:4567:890a up", "<ipv6_redacted> up"},
                      Case{"at 12:30:45 ok", "at <ipv6_redacted> ok"}, Case{"a::b", "<ipv6_redacted>"},
                      Case{"id 123e4567-e89b-12d3-a456-426614174000", "id <blob_redacted>"},
                      Case{"shared_template_listener_failed", "<blob_redacted>"},
                      Case{"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw"},
                      Case{"abcdefghijklmnopqrstuvwx", "<blob_redacted>"}),
    [](const auto& testCase) { return mk::test::paramName(testCase.index, QString::fromUtf8(testCase.param.input)); });

TEST(DiagnosticRedaction, IsSafeWhenManyThreadsRedactAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] {
            for (int n = 0; n < 200; ++n)
                results[i] = DiagnosticRedaction::redact(QStringLiteral("Bearer abc token=x user@example.com"));
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, QStringLiteral("Bearer <redacted> token:<redacted> <redacted>"));
}

// The local identity server's address carries its access key; wherever a
// log line quotes it, whole or inside a longer address, the key goes.
TEST(DiagnosticRedaction, HidesTheLocalServersAccessKey)
{
    mk::IdentityServer server;
    ASSERT_TRUE(server.listen());
    const QString key = server.baseUrl().path().mid(1);
    const QString lines[] = {
        server.baseUrl().toString(),
        QStringLiteral("timed out talking to ") + server.urlOf(QStringLiteral("/authorize?state=s")).toString(),
        QStringLiteral("open ") + server.urlOf(QStringLiteral("/api/account/firebase-mirror/marrowick")).toString() +
            QStringLiteral(" failed"),
    };
    for (const QString& line : lines)
        EXPECT_FALSE(DiagnosticRedaction::redact(line).contains(key.left(8))) << line.toStdString();
}

} // namespace
