/*
 * Checks that generated UUIDs have the version 4 form, and that parsing accepts any letter case
 * but no other spelling, with toString() giving upper case.
 */
#include "platform/Uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using mk::Uuid;

TEST(Uuid, RandomIsUpperCaseVersion4)
{
    // The fixed 4 is the version digit; 8, 9, A or B opens the next group because the variant's
    // top two bits are 10.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QString a = Uuid::randomString();
    const Uuid b = Uuid::random();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b.toString()).hasMatch());
    EXPECT_NE(a, b.toString());
    EXPECT_EQ(b.toLowercaseString(), b.toString().toLower());
}

TEST(Uuid, ParsesOnlyTheCanonicalForm)
{
    const QString upper = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const QString& text : {upper, upper.toLower(), QStringLiteral("e621E1F8-c36c-495A-93fc-0C247A3E6E5F")}) {
        const auto parsed = Uuid::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(parsed->toString(), upper);
    }
    // Validity is about form alone: the version and variant digits here are 0.
    EXPECT_TRUE(Uuid::isValid(QStringLiteral("00000000-0000-0000-0000-000000000000")));

    // Several entries keep the right length of 36, such as the one with a leading space and a
    // digit missing, so a length check alone would let them through.
    const QString rejected[] = {
        QString(),
        QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"),
        QStringLiteral("urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
        QStringLiteral("E621E1F8C36C495A93FC0C247A3E6E5F"),
        QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5"),
        QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5FF"),
        QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5G"),
        QStringLiteral("E621E1F8_C36C-495A-93FC-0C247A3E6E5F"),
        QStringLiteral(" E621E1F8-C36C-495A-93FC-0C247A3E6E5"),
        QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5\u0660"), // Arabic-Indic zero
    };
    for (const QString& text : rejected)
        EXPECT_FALSE(Uuid::isValid(text)) << text.toStdString();
}
