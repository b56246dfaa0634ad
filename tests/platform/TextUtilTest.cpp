/*
 * Pins down the Unicode rules of the text helpers: trimming, user-visible character counts,
 * equivalence, ordering, lowercasing, integer parsing and plural choice. Most tests run a table of
 * inputs and print the failing one. Comparison results are checked by sign or against zero.
 * Locale-dependent ordering gets an explicit locale id, or a pinned default where the fallback
 * itself is tested, so the machine's own locale does not matter.
 */
#include "platform/TextUtil.h"
#include "support/QtPrinters.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

using mk::TextUtil;

namespace {

using mk::test::u16;

} // namespace

TEST(TextUtil, Trimming)
{
    struct Case {
        QString in, whitespaces, whitespacesAndNewlines;
    };
    const Case cases[] = {
        {u16(u" \t a b \t"), u16(u"a b"), u16(u"a b")},
        {u16(u"\u00A0x\u3000"), u16(u"x"), u16(u"x")},
        {u16(u"\u2003\u202Fx y\u205F"), u16(u"x y"), u16(u"x y")},
        {u16(u"\nx\r\n"), u16(u"\nx\r\n"), u16(u"x")},
        {u16(u" \n x \u2028"), u16(u"\n x \u2028"), u16(u"x")},
        {u16(u"\u0085x\u000B"), u16(u"\u0085x\u000B"), u16(u"x")},
        // Zero-width space and BOM are not whitespace.
        {u16(u"\u200Bx\uFEFF"), u16(u"\u200Bx\uFEFF"), u16(u"\u200Bx\uFEFF")},
        {u16(u" \t "), QString(), QString()},
        {QString(), QString(), QString()},
        {u16(u"😀 "), u16(u"😀"), u16(u"😀")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtil::trimmedWhitespaces(c.in), c.whitespaces) << c.in.toStdString();
        EXPECT_EQ(TextUtil::trimmedWhitespacesAndNewlines(c.in), c.whitespacesAndNewlines) << c.in.toStdString();
    }
}

TEST(TextUtil, GraphemeClusters)
{
    struct Case {
        QString text;
        qsizetype graphemes;
    };
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {u16(u"e\u0301"), 1},
        {u16(u"👨‍👩‍👧‍👦"), 1}, // ZWJ family: 11 UTF-16 units
        {u16(u"🏳️‍🌈"), 1}, // flag with variation selector and ZWJ
        {u16(u"🇩🇪🇫🇷"), 2}, // two regional-indicator pairs
        {u16(u"👍🏽!"), 2}, // skin-tone modifier joins its emoji
        {u16(u"\r\n"), 1},
        {u16(u"한국어"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextUtil::graphemeCount(c.text), c.graphemes) << c.text.toStdString();

    // Each flag is two code points and four UTF-16 units, so a prefix of 1 must keep four units;
    // cutting by unit or code point would split the flag. The text has three clusters, so 99
    // returns all of it and 0 returns nothing.
    const QString flags = u16(u"🇩🇪🇫🇷x");
    EXPECT_EQ(TextUtil::graphemePrefix(flags, 1), u16(u"🇩🇪"));
    EXPECT_EQ(TextUtil::graphemePrefix(flags, 2), u16(u"🇩🇪🇫🇷"));
    EXPECT_EQ(TextUtil::graphemePrefix(flags, 3), flags);
    EXPECT_EQ(TextUtil::graphemePrefix(flags, 99), flags);
    EXPECT_EQ(TextUtil::graphemePrefix(flags, 0), QString());
    EXPECT_EQ(TextUtil::graphemePrefix(u16(u"👨‍👩‍👧‍👦 hi"), 1), u16(u"👨‍👩‍👧‍👦"));
}

TEST(TextUtil, CanonicalEquivalence)
{
    EXPECT_TRUE(TextUtil::canonicallyEqual(u16(u"caf\u00E9"), u16(u"cafe\u0301")));
    EXPECT_TRUE(TextUtil::canonicallyEqual(u16(u"\u212B"), u16(u"\u00C5"))); // Angstrom sign, Å
    // Normalizing sorts combining marks by class, dot below (220) before dot above (230), so both
    // spellings end up as q, U+0323, U+0307.
    EXPECT_TRUE(TextUtil::canonicallyEqual(u16(u"q\u0307\u0323"), u16(u"q\u0323\u0307"))); // mark order
    EXPECT_FALSE(TextUtil::canonicallyEqual(u16(u"cafe"), u16(u"caf\u00E9")));
    EXPECT_FALSE(TextUtil::canonicallyEqual(u16(u"\uFB01"), u16(u"fi"))); // compatibility only
    EXPECT_FALSE(TextUtil::canonicallyEqual(u16(u"A"), u16(u"a")));

    // Must agree with canonicallyEqual(): composed and decomposed é compare as 0.
    EXPECT_TRUE(TextUtil::canonicalCompare(u16(u"cafe\u0301"), u16(u"caf\u00E9")) == 0);
    // B is U+0042 and a is U+0061: the order follows code points, with no case folding or
    // alphabet. In UTF-16 units the emoji below would start with the surrogate 0xD83D and wrongly
    // sort before 0xFFFD.
    EXPECT_TRUE(TextUtil::canonicalCompare(u16(u"B"), u16(u"a")) < 0);
    // Code-point order, not UTF-16 unit order: U+FFFD sorts before U+1F600.
    EXPECT_TRUE(TextUtil::canonicalCompare(u16(u"\uFFFD"), u16(u"😀")) < 0);
}

TEST(TextUtil, LocalizedComparison)
{
    const QString en = QStringLiteral("en_US");
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("APPLE"), en) == 0);
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("Banana"), en) < 0);
    // Case is ignored but accents are not: with the same base letters, the plain word comes first.
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(QStringLiteral("resume"), u16(u"résumé"), en) < 0);
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(u16(u"cafe\u0301"), u16(u"CAF\u00C9"), en) == 0);
    // Digits compare one by one here, so 1 before 2 puts "Task 10" first.
    // localizedStandardCompare() below reads whole numbers instead.
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(QStringLiteral("Task 10"), QStringLiteral("Task 2"), en) < 0);

    // ö sorts with o in German, after z in Swedish.
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(u16(u"öl"), QStringLiteral("zoo"), QStringLiteral("de_DE")) <
                0);
    EXPECT_TRUE(TextUtil::localizedCaseInsensitiveCompare(u16(u"öl"), QStringLiteral("zoo"), QStringLiteral("sv_SE")) >
                0);

    QStringList names = {QStringLiteral("task 10"), QStringLiteral("Task 9"), QStringLiteral("apple"), u16(u"Éclair"),
                         QStringLiteral("Zebra"),   QStringLiteral("task 1")};
    // The comparator must be a strict ordering for std::sort, hence < 0 and not <= 0. Numbers
    // compare by value, giving 1, 9, 10, and É sorts with e, between apple and task.
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return TextUtil::localizedStandardCompare(a, b, en) < 0; });
    EXPECT_EQ(names, (QStringList{QStringLiteral("apple"), u16(u"Éclair"), QStringLiteral("task 1"),
                                  QStringLiteral("Task 9"), QStringLiteral("task 10"), QStringLiteral("Zebra")}));

    // Without a locale id, the default locale decides.
    mk::test::TimeZonePin pin(QStringLiteral("Europe/Stockholm"), QStringLiteral("sv_SE"));
    // Same pair as above without a locale id: the Swedish order shows that the pinned default was
    // used.
    EXPECT_TRUE(TextUtil::localizedStandardCompare(u16(u"öl"), QStringLiteral("zoo")) > 0);
}

TEST(TextUtil, LowercasingIgnoresTheLocale)
{
    mk::test::TimeZonePin pin(QStringLiteral("Europe/Istanbul"), QStringLiteral("tr_TR"));
    EXPECT_EQ(TextUtil::lowercased(QStringLiteral("TITLE")), QStringLiteral("title")); // no dotless ı
    EXPECT_EQ(TextUtil::lowercased(u16(u"ÀÉÎ Ω")), u16(u"àéî ω"));
    // One character becomes two, so the result can be longer than the input.
    EXPECT_EQ(TextUtil::lowercased(u16(u"İ")), u16(u"i\u0307"));
    // Only the Σ that ends the word becomes ς; one inside a word would become σ, so characters
    // cannot be mapped without their context.
    EXPECT_EQ(TextUtil::lowercased(u16(u"ΟΔΟΣ")), u16(u"οδος")); // final sigma
    // Each letter is a surrogate pair, which a conversion working on single UTF-16 units would
    // leave unchanged.
    EXPECT_EQ(TextUtil::lowercased(u16(u"𐐀")), u16(u"𐐨")); // outside the BMP
}

TEST(TextUtil, ParsesAsciiIntegersOnly)
{
    struct Case {
        QString text;
        std::optional<qint64> value;
    };
    // One leading sign and leading zeros are accepted. Values one past either end of qint64 give
    // no result instead of wrapping or clamping. The minimum itself must parse, although its
    // magnitude, 9223372036854775808, does not fit a positive qint64. Spaces, fractions, hex and
    // non-ASCII digits are refused even after a valid start.
    const Case cases[] = {
        {QStringLiteral("42"), 42},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("007"), 7},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral("-9223372036854775809"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("+-1"), std::nullopt},
        {QStringLiteral(" 1"), std::nullopt},
        {QStringLiteral("1 "), std::nullopt},
        {QStringLiteral("1.0"), std::nullopt},
        {QStringLiteral("0x1F"), std::nullopt},
        {u16(u"\u0663"), std::nullopt}, // Arabic-Indic three
        {u16(u"\uFF11"), std::nullopt}, // fullwidth one
        {u16(u"1\u0663"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextUtil::parseInteger(c.text), c.value) << c.text.toStdString();
}

TEST(TextUtilTest, CountedTakesTheSingularForExactlyOne)
{
    struct Case {
        qint64 count;
        QString text;
    };
    // 21 and -1 are there to catch a rule that looks at the last digit or the absolute value.
    const Case cases[] = {
        {0, QStringLiteral("0 tasks")},   {1, QStringLiteral("1 task")},    {2, QStringLiteral("2 tasks")},
        {-1, QStringLiteral("-1 tasks")}, {11, QStringLiteral("11 tasks")}, {21, QStringLiteral("21 tasks")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextUtil::counted(c.count, QStringLiteral("task"), QStringLiteral("tasks")), c.text) << c.count;
}
