/*
 * Checks the regex wrapper from the caller's side: positions, capture groups, options, replacement
 * templates, broken patterns, escaping and reuse. A pattern is compiled into a Regex, and searches
 * on it give optional matches or lists whose ranges count UTF-16 units, as QString does. Errors
 * come back as values: an invalid pattern gives no matches, and a replacement that can't be
 * carried out gives nullopt. The last three tests cover state kept between calls: one object
 * shared by threads, one reused on new texts, and many patterns created and destroyed in turn.
 */
#include "platform/Regex.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using mk::Regex;
using mk::RegexOption;
using mk::TextRange;

namespace {

using mk::test::u16;

} // namespace

TEST(Regex, RangesAreUtf16Units)
{
    // "😀" is a surrogate pair (2 units); "é" is 1 unit composed, 2 decomposed.
    struct Case {
        QString pattern;
        QString text;
        TextRange expected;
    };
    // Ranges are {position, length}. In the first row, a is unit 0 and the emoji units 1 and 2, so
    // b is at 3. In the last, the match starts at 3 and has 5 units because \w also takes the
    // combining accent.
    const Case cases[] = {
        {u16(u"b"), u16(u"a😀b"), {3, 1}},
        {u16(u"😀+"), u16(u"x😀😀y"), {1, 4}},
        {u16(u"a.b"), u16(u"a😀b"), {0, 4}}, // . takes a whole code point
        {u16(u"\\p{So}"), u16(u"ok 👍"), {3, 2}},
        {u16(u"é"), u16(u"café"), {3, 1}},
        {u16(u"e\u0301"), u16(u"cafe\u0301!"), {3, 2}},
        {u16(u"caf\\X!"), u16(u"cafe\u0301!"), {0, 6}}, // \X: one grapheme
        {u16(u"\\bcaf\\w+"), u16(u"le cafe\u0301"), {3, 5}},
    };
    for (const Case& c : cases) {
        const Regex re(c.pattern);
        ASSERT_TRUE(re.isValid()) << c.pattern.toStdString();
        const auto m = re.firstMatch(c.text);
        ASSERT_TRUE(m.has_value()) << c.pattern.toStdString();
        EXPECT_EQ(m->range(), c.expected) << c.pattern.toStdString();
        EXPECT_EQ(m->captured(), c.text.mid(c.expected.position, c.expected.length));
    }
    // No canonical equivalence: a composed é does not match a decomposed one.
    EXPECT_FALSE(Regex(u16(u"é")).matches(u16(u"cafe\u0301")));
}

TEST(Regex, CaptureGroups)
{
    const Regex re(QStringLiteral("(?i)\\bin\\s+(\\d+)\\s+(days?|weeks?|months?)\\b"));
    // The emoji fills units 0 and 1, so "In" starts at 7 and the digit is at 10. Counting code
    // points would put each of them one lower.
    const QString text = u16(u"📞 mom In 3 Days, then 4 weeks");
    const auto m = re.firstMatch(text);
    ASSERT_TRUE(m.has_value());
    // Counts the pattern's own groups; the whole match is group 0 and isn't included.
    EXPECT_EQ(m->groupCount(), 2);
    EXPECT_EQ(m->range(0), (TextRange{7, 9}));
    EXPECT_EQ(m->captured(0), QStringLiteral("In 3 Days"));
    EXPECT_EQ(m->range(1), (TextRange{10, 1}));
    EXPECT_EQ(m->captured(2), QStringLiteral("Days"));
    // A number past the last group reads as not found with empty text, so callers needn't check
    // the count first.
    EXPECT_FALSE(m->range(3).isFound());
    EXPECT_EQ(m->captured(3), QString());

    // A group that takes no part in the match.
    const auto alt = Regex(QStringLiteral("(a)|(b)")).firstMatch(QStringLiteral("xb"));
    ASSERT_TRUE(alt.has_value());
    // Only the second alternative matched. Group 1 exists but took no part, and it reads the same
    // as a group that doesn't exist.
    EXPECT_FALSE(alt->range(1).isFound());
    EXPECT_EQ(alt->range(2), (TextRange{1, 1}));
}

// The emoji at units 3 and 4 puts "22" at 5. The pattern x* finds an empty match before a, before
// b and at the end of "ab", which makes three.
TEST(Regex, AllMatchesAndStartOffset)
{
    const QString text = u16(u"a1 😀22 333");
    const auto all = Regex(QStringLiteral("\\d+")).allMatches(text);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].range(), (TextRange{1, 1}));
    EXPECT_EQ(all[1].range(), (TextRange{5, 2}));
    EXPECT_EQ(all[2].captured(), QStringLiteral("333"));

    // Empty matches advance instead of looping.
    EXPECT_EQ(Regex(QStringLiteral("x*")).allMatches(QStringLiteral("ab")).size(), 3);
    EXPECT_TRUE(Regex(QStringLiteral("z")).allMatches(text).isEmpty());

    // A start offset still sees the text before it for \b.
    const Regex word(QStringLiteral("\\bsun\\b"));
    // The "sun" at 2 is skipped although the search starts there, because the n before it means
    // there is no word boundary. The next one is at 6.
    EXPECT_EQ(word.firstMatch(QStringLiteral("unsun sun"), 2)->range().position, 6);
    EXPECT_FALSE(word.firstMatch(QStringLiteral("xsun"), 1).has_value());
    // An offset past the end, 4 in a text of 3 units, gives no match and no failure.
    EXPECT_FALSE(word.firstMatch(QStringLiteral("sun"), 4).has_value());
}

TEST(Regex, Options)
{
    const QString text = QStringLiteral("First line\nsecond LINE");
    // Without Multiline, $ doesn't match before a newline in the middle of the text.
    EXPECT_FALSE(Regex(QStringLiteral("line$")).matches(QStringLiteral("a line\nb")));
    EXPECT_TRUE(Regex(QStringLiteral("line$"), RegexOption::Multiline).matches(QStringLiteral("a line\nb")));
    // The lowercase "line" at 6 comes before "LINE" at 18, so finding 6 proves that case was
    // ignored.
    EXPECT_EQ(Regex(QStringLiteral("LINE"), RegexOption::CaseInsensitive).firstMatch(text)->range().position, 6);
    EXPECT_FALSE(Regex(QStringLiteral("line.second")).matches(text));
    EXPECT_TRUE(Regex(QStringLiteral("line.second"), RegexOption::DotAll).matches(text));
    // Options combine with |. The newline is unit 10, so the second line starts at 11.
    EXPECT_EQ(Regex(QStringLiteral("^second"), RegexOption::Multiline | RegexOption::CaseInsensitive)
                  .firstMatch(text)
                  ->range()
                  .position,
              11);
}

TEST(Regex, ReplaceAllWithTemplates)
{
    struct Case {
        QString pattern, text, replacement, expected;
    };
    // Templates take $1 for a numbered group, ${n} for a named one and \$ for a plain dollar sign,
    // so "\$0 $0" turns the 1 of "a1" into "$0 1". An empty replacement deletes the match, and
    // text without a match comes back unchanged.
    const Case cases[] = {
        {QStringLiteral("(\\w+)@(\\w+)"), QStringLiteral("ann@home, bob@work"), QStringLiteral("$2:$1"),
         QStringLiteral("home:ann, work:bob")},
        {QStringLiteral("(?<n>\\d+)"), QStringLiteral("a1b22"), QStringLiteral("<${n}>"), QStringLiteral("a<1>b<22>")},
        {QStringLiteral("(?i)^in\\s+"), QStringLiteral("In  3 days"), QString(), QStringLiteral("3 days")},
        {QStringLiteral("(?i)(am|pm)"), QStringLiteral("5:30 PM"), QString(), QStringLiteral("5:30 ")},
        {QStringLiteral("\\d"), QStringLiteral("a1"), QStringLiteral("\\$0 $0"), QStringLiteral("a$0 1")},
        {QStringLiteral("😀"), u16(u"a😀b😀"), QStringLiteral("-"), QStringLiteral("a-b-")},
        {QStringLiteral("z"), QStringLiteral("unchanged"), QStringLiteral("y"), QStringLiteral("unchanged")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Regex(c.pattern).replaceAll(c.text, c.replacement), c.expected) << c.pattern.toStdString();

    // A template naming a group the pattern lacks is an error, not a guess.
    EXPECT_EQ(Regex(QStringLiteral("(a)")).replaceAll(QStringLiteral("a"), QStringLiteral("$2")), std::nullopt);
}

TEST(Regex, InvalidPatternsReportAnError)
{
    // In order: an unclosed group, an unclosed class, nothing to repeat, a minimum above the
    // maximum, a trailing backslash, and a group name starting with a digit.
    for (const char* pattern : {"(abc", "[a-", "*a", "a{2,1}", "\\", "(?<1x>a)"}) {
        const Regex re(QString::fromLatin1(pattern));
        EXPECT_FALSE(re.isValid()) << pattern;
        EXPECT_FALSE(re.errorString().isEmpty()) << pattern;
        // An invalid Regex can still be called; each method reports that it found or did nothing.
        EXPECT_FALSE(re.firstMatch(QStringLiteral("abc")).has_value());
        EXPECT_TRUE(re.allMatches(QStringLiteral("abc")).isEmpty());
        EXPECT_EQ(re.replaceAll(QStringLiteral("abc"), QStringLiteral("x")), std::nullopt);
    }
    EXPECT_TRUE(Regex(QStringLiteral("(abc)")).errorString().isEmpty());
}

TEST(Regex, EscapedPatternMatchesOnlyTheLiteral)
{
    const struct {
        QString literal;
        // Text the escaped pattern must not match. Unescaped, the first three literals would:
        // "a.b" as a pattern matches "axb".
        QString nearMiss;
    } cases[] = {
        {QStringLiteral("a.b"), QStringLiteral("axb")},
        {QStringLiteral("1+1=2?"), QStringLiteral("11=2")},
        {QStringLiteral("(x)|[y]"), QStringLiteral("x")},
        {QStringLiteral("$5 ^{3}*"), QStringLiteral("5 3")},
        {QStringLiteral("back\\slash\\d"), QStringLiteral("back\\slash1")},
        {QStringLiteral("end of month"), QStringLiteral("end  of month")},
        {u16(u"café 😀"), u16(u"cafe 😀")},
    };
    for (const auto& c : cases) {
        const Regex re(Regex::escapedPattern(c.literal));
        ASSERT_TRUE(re.isValid()) << c.literal.toStdString();
        const QString text = QStringLiteral("say ") + c.literal + QStringLiteral(" now");
        const auto m = re.firstMatch(text);
        ASSERT_TRUE(m.has_value()) << c.literal.toStdString();
        // The "say " in front is 4 units long, and the match must cover the literal exactly.
        EXPECT_EQ(m->range(), (TextRange{4, c.literal.size()}));
        EXPECT_FALSE(re.matches(c.nearMiss)) << c.literal.toStdString();
    }
}

TEST(Regex, SharedBetweenThreads)
{
    const Regex re(QStringLiteral("(\\d+)-(\\d+)"));
    // Atomic because all four threads count into it; the checks on the result wait until they are
    // joined.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value since the loop changes it while threads run. The regex and the
        // counter are shared by reference, so the joins below must come before they go out of
        // scope.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n) {
                const QString text = QStringLiteral("x %1-%2 y").arg(i).arg(n);
                const auto m = re.firstMatch(text);
                if (!m || m->captured(1) != QString::number(i) || m->captured(2) != QString::number(n))
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Calls on one thread reuse a matcher per pattern; nothing of one search may
// carry into the next.
TEST(Regex, RepeatedUseStartsFromTheNewText)
{
    const Regex digitsAfterX(QStringLiteral("(?<=x)(\\d+)\\b"));
    EXPECT_EQ(digitsAfterX.allMatches(QStringLiteral("x1 x22 y3 x333")).size(), 3);
    // The look-behind must not see the end of the previous text.
    EXPECT_FALSE(digitsAfterX.matches(QStringLiteral("4")));
    // The search starts past the 5 at unit 1, so the first digits it can find are the 66 at 4.
    const auto m = digitsAfterX.firstMatch(QStringLiteral("x5 x66"), 2);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->captured(1), QStringLiteral("66"));
    EXPECT_EQ(digitsAfterX.replaceAll(QStringLiteral("x7"), QStringLiteral("<$1>")), QStringLiteral("x<7>"));

    // A failed call leaves the pattern usable.
    const Regex group(QStringLiteral("(a)"));
    EXPECT_EQ(group.replaceAll(QStringLiteral("aa"), QStringLiteral("$2")), std::nullopt);
    EXPECT_EQ(group.replaceAll(QStringLiteral("aa"), QStringLiteral("[$1]")), QStringLiteral("[a][a]"));
    EXPECT_EQ(group.allMatches(QStringLiteral("banana")).size(), 3);
}

// Short-lived patterns, more than a thread keeps matchers for, each reading
// as itself even where a new pattern lands at a freed one's address.
TEST(Regex, ManyShortLivedPatterns)
{
    const Regex lasting(QStringLiteral("^k(\\d+)$"));
    int wrong = 0;
    for (int i = 0; i < 700; ++i) {
        // Destroyed at the end of each round, which lets a later pattern reuse its address.
        const Regex re(QStringLiteral("^x%1y$").arg(i));
        // Both directions matter: a matcher left from another round would miss this number, and
        // one that was too loose would accept the next.
        if (!re.matches(QStringLiteral("x%1y").arg(i)) || re.matches(QStringLiteral("x%1y").arg(i + 1)))
            ++wrong;
        // Used in every round among the 700 short-lived patterns, so it must keep giving its own
        // result even if its matcher has been dropped and rebuilt.
        const auto m = lasting.firstMatch(QStringLiteral("k%1").arg(i));
        if (!m || m->captured(1) != QString::number(i))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}
