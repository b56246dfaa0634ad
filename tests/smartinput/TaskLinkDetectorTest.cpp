/*
 * Checks how links are found in task text, labelled, and hidden from other processing. Segments
 * split the text into plain and link parts that join back to the input; labels shorten a link to
 * its host. maskLinks swaps each link for a short numbered token and returns the links as spans,
 * and restoreLinks needs those same spans to undo it. The last tests cover text that already
 * contains the token characters.
 */
#include "smartinput/TaskLinkDetector.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// These private-use code points frame a token: the opening character, a decimal index, the closing
// character. Should the detector's own values change, these must follow.
const QChar kOpen(0xE000);
const QChar kClose(0xE001);
// Marks a typed sentinel. The character after it is the original moved up by three, so U+E000 is
// written as U+E002 U+E003.
const QChar kEscape(0xE002);

// The index is the link's place in the spans, counted from zero in text order.
QString token(int index)
{
    return kOpen + QString::number(index) + kClose;
}

// A segment as "text" or "[link|label]".
QStringList describeSegments(const QString& text)
{
    QStringList out;
    for (const TaskLinkDetector::Segment& s : TaskLinkDetector::segments(text)) {
        if (const TaskLinkDetector::Link* link = s.link())
            out << QStringLiteral("[") + s.text + QLatin1Char('|') + link->label + QStringLiteral("]");
        else
            out << s.text;
    }
    return out;
}

struct SegmentRow {
    QString text;
    QStringList segments;
};

TEST(TaskLinkDetectorTest, CutsTextIntoTextAndLinkSegments)
{
    // Empty text gives no segments at all, not one empty segment. Closing brackets are balanced
    // within the link: in "Foo_(bar))." the first ")" has its opener inside and stays, while the
    // second one and the full stop become text. Punctuation is cut off only at the end, so the
    // comma in "a,b" is kept.
    const SegmentRow rows[] = {
        {"", {}},
        {"Buy milk", {"Buy milk"}},
        {"https://example.com", {"[https://example.com|example.com]"}},
        // A closing bracket without its opener inside the link is not part of it.
        {"see (https://example.com/a)", {"see (", "[https://example.com/a|example.com/\u2026]", ")"}},
        {"https://en.wikipedia.org/wiki/Foo_(bar)",
         {"[https://en.wikipedia.org/wiki/Foo_(bar)|en.wikipedia.org/\u2026]"}},
        {"https://en.wikipedia.org/wiki/Foo_(bar)).",
         {"[https://en.wikipedia.org/wiki/Foo_(bar)|en.wikipedia.org/\u2026]", ")."}},
        {"Go to https://example.com.", {"Go to ", "[https://example.com|example.com]", "."}},
        {"Quote \"https://example.com/x\"!", {"Quote \"", "[https://example.com/x|example.com/\u2026]", "\"!"}},
        {"https://example.com/a,b", {"[https://example.com/a,b|example.com/\u2026]"}},
        // No dot in the host, or another scheme: no link.
        {"http://localhost:8080/x", {"http://localhost:8080/x"}},
        {"ftp://example.com/file", {"ftp://example.com/file"}},
        // Capitals: still a link, kept as typed, labelled in lower case.
        {"HTTPS://WWW.EXAMPLE.COM/PATH", {"[HTTPS://WWW.EXAMPLE.COM/PATH|example.com/\u2026]"}},
        // A scheme glued to a letter has no word boundary; after a bracket it has.
        {"xhttps://example.com", {"xhttps://example.com"}},
        {"(https://example.com)", {"(", "[https://example.com|example.com]", ")"}},
        {"a https://one.com b https://two.org/x",
         {"a ", "[https://one.com|one.com]", " b ", "[https://two.org/x|two.org/\u2026]"}},
        // An invalid candidate joins the following text.
        {"http://nodot and https://ok.com", {"http://nodot and ", "[https://ok.com|ok.com]"}},
    };
    for (const SegmentRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const QStringList segments = describeSegments(row.text);
        EXPECT_EQ(segments, row.segments);
        QString joined;
        for (const TaskLinkDetector::Segment& s : TaskLinkDetector::segments(row.text))
            joined += s.text;
        // Joining the segments must give back the input exactly, so a character cut from the end
        // of a link has to turn up in the text after it.
        EXPECT_EQ(joined, row.text);
    }
}

TEST(TaskLinkDetectorTest, LabelsShowHostPortAndWhetherMoreFollows)
{
    const std::pair<QString, QString> rows[] = {
        {"https://www.Example.com/path?q=1", "example.com/\u2026"},
        {"http://example.com:8080", "example.com:8080"},
        {"https://example.com/", "example.com"},
        {"https://example.com", "example.com"},
        {"https://example.com?q", "example.com/\u2026"},
        {"https://example.com#frag", "example.com/\u2026"},
        {"https://wwwx.example.com", "wwwx.example.com"},
    };
    for (const auto& [url, label] : rows)
        EXPECT_EQ(TaskLinkDetector::label(QUrl(url)), label) << url.toStdString();
}

TEST(TaskLinkDetectorTest, ListsLinksWithTheirUrls)
{
    const QList<TaskLinkDetector::Link> links = TaskLinkDetector::links("a https://one.com b https://two.org/x.");
    // Stops the test on a wrong count, since indexing past the end of a QList is not allowed.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].url, QUrl("https://one.com"));
    // The full stop that ends the sentence is not part of the address.
    EXPECT_EQ(links[1].url, QUrl("https://two.org/x"));
    EXPECT_EQ(links[1].label, "two.org/\u2026");
}

TEST(TaskLinkDetectorTest, MasksLinksAndRestoresThem)
{
    const QString text = "a https://one.com b https://two.org/x";
    // Equal tokens can be told apart only by their index, so the spans have to be kept in the
    // order in which the links were masked.
    const TaskLinkDetector::MaskedText masked = TaskLinkDetector::maskLinks(text);
    EXPECT_EQ(masked.masked, "a " + token(0) + " b " + token(1));
    EXPECT_EQ(masked.spans, QStringList({"https://one.com", "https://two.org/x"}));
    EXPECT_EQ(TaskLinkDetector::restoreLinks(masked.masked, masked.spans), text);
    // Edits that keep tokens whole are fine.
    EXPECT_EQ(TaskLinkDetector::restoreLinks(token(1) + " then " + token(0), masked.spans),
              "https://two.org/x then https://one.com");
}

TEST(TaskLinkDetectorTest, TextWithoutLinksIsNeverEscaped)
{
    // With no link there is nothing to mask, and the text passes through as typed. Restoring
    // leaves it alone as well: the open and close characters hold no index, and the escape is
    // followed by a plain space.
    const QString text = QStringLiteral("odd ") + kOpen + kClose + kEscape + " chars";
    const TaskLinkDetector::MaskedText masked = TaskLinkDetector::maskLinks(text);
    EXPECT_EQ(masked.masked, text);
    EXPECT_TRUE(masked.spans.isEmpty());
    EXPECT_EQ(TaskLinkDetector::restoreLinks(text, {}), text);
}

TEST(TaskLinkDetectorTest, TypedSentinelsAreEscapedBesideLinks)
{
    const QString text = QStringLiteral("x ") + kOpen + "0" + kClose + kEscape + " https://a.com";
    const TaskLinkDetector::MaskedText masked = TaskLinkDetector::maskLinks(text);
    EXPECT_EQ(masked.masked, QStringLiteral("x ") + kEscape + QChar(0xE003) + "0" + kEscape + QChar(0xE004) + kEscape +
                                 QChar(0xE005) + " " + token(0));
    EXPECT_EQ(TaskLinkDetector::restoreLinks(masked.masked, masked.spans), text);
}

TEST(TaskLinkDetectorTest, RestoreLeavesUnknownTokensAndStrayEscapes)
{
    const QStringList spans{"https://a.com", "https://b.com"};
    // With two spans the valid indexes are 0 and 1, so token 5 is kept as text instead of being
    // dropped or read out of range.
    EXPECT_EQ(TaskLinkDetector::restoreLinks("see " + token(5), spans), "see " + token(5));
    // Digits of other scripts do not name a link.
    const QString arabicThree = QString(kOpen) + QChar(0x0663) + kClose;
    EXPECT_EQ(TaskLinkDetector::restoreLinks(arabicThree, spans), arabicThree);
    // An escape as the last character has nothing after it to decode, so it is kept, while the
    // valid token before it is still replaced.
    EXPECT_EQ(TaskLinkDetector::restoreLinks(token(1) + " x" + kEscape, spans), "https://b.com x" + QString(kEscape));
    EXPECT_EQ(TaskLinkDetector::restoreLinks(kEscape + QStringLiteral("y"), spans), kEscape + QStringLiteral("y"));
}

} // namespace
} // namespace mk::test
