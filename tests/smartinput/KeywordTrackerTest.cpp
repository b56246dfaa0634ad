#include "smartinput/KeywordTracker.h"

#include "smartinput/NLParser.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Drives a tracker the way the input bar does: one call per edit.
class KeywordTrackerTest : public ParserTest {
protected:
    KeywordTracker tracker;
    QString text;

    void setText(const QString& newText)
    {
        tracker.processTextChange(text, newText, at(2025, 3, 5, 10, 30), calendar);
        text = newText;
    }
    void type(const QString& typed)
    {
        for (QChar c : typed)
            setText(text + c);
    }
    void backspace(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            setText(text.left(text.size() - 1));
    }
    // What the bar's live parse shows for the current text.
    QStringList chipLabels() const
    {
        QStringList out;
        for (const NLChipInfo& c :
             NLParser::parse(text, at(2025, 3, 5, 10, 30), tracker.brokenKeywords(), calendar).chips)
            out << c.label;
        return out;
    }
    // "key=committed" / "key=broken", sorted.
    QStringList states() const
    {
        QStringList out;
        for (auto it = tracker.committed.cbegin(); it != tracker.committed.cend(); ++it)
            out << it.key() + (it.value() ? "=broken" : "=committed");
        out.sort();
        return out;
    }
};

TEST_F(KeywordTrackerTest, CommitsAKeywordOnlyWhenASpaceFollowsIt)
{
    type("Call mom tomorrow");
    EXPECT_TRUE(tracker.committed.isEmpty());
    backspace();
    EXPECT_TRUE(tracker.committed.isEmpty());
    type("w ");
    EXPECT_EQ(states(), QStringList({"tomorrow=committed"}));
}

TEST_F(KeywordTrackerTest, DeletingIntoAKeywordBreaksItUntilItsBeginningIsGone)
{
    type("Call mom tomorrow ");
    backspace(2); // "Call mom tomorro"
    EXPECT_EQ(states(), QStringList({"tomorrow=broken"}));
    EXPECT_EQ(tracker.brokenKeywords(), skipSet({"tomorrow"}));

    type("w"); // typed complete again, it stays literal
    EXPECT_TRUE(chipLabels().isEmpty());
    type(" ");
    EXPECT_EQ(states(), QStringList({"tomorrow=broken"}));

    backspace(3); // "Call mom tomorr": the beginning "tomorro" is gone
    EXPECT_TRUE(tracker.committed.isEmpty());
    type("ow");
    EXPECT_EQ(chipLabels(), QStringList({"Tomorrow"}));
    type(" ");
    EXPECT_EQ(states(), QStringList({"tomorrow=committed"}));
}

TEST_F(KeywordTrackerTest, EditsElsewhereLeaveCommittedKeywords)
{
    type("Call mom TOMORROW ");
    EXPECT_EQ(states(), QStringList({"tomorrow=committed"}));
    setText("Call mm TOMORROW "); // case does not matter for the test
    EXPECT_EQ(states(), QStringList({"tomorrow=committed"}));
    setText("Call mm TOMORRO");
    EXPECT_EQ(states(), QStringList({"tomorrow=broken"}));
}

// Characters added at the end, even ones that join the character before
// them into one (a combining mark, a joiner, the second half of a flag or of
// a surrogate pair), never read as deleting into a keyword; an edit that
// takes characters away anywhere still does.
TEST_F(KeywordTrackerTest, TextAddedAtTheEndNeverBreaksAKeyword)
{
    for (const char16_t* added : {u"\u0301", u"\u200D", u"\U0001F1E9\U0001F1EA", u"\uFE0F", u"x"}) {
        SCOPED_TRACE(QString::fromUtf16(added).toUcs4().value(0));
        tracker = {};
        text.clear();
        type("Call mom tomorrow ");
        for (const QChar unit : QString::fromUtf16(added))
            setText(text + unit);
        EXPECT_EQ(states(), QStringList({"tomorrow=committed"}));
        // A removal that leaves the text starting as it did is still one.
        setText(QStringLiteral("Call mom tomorro"));
        EXPECT_EQ(states(), QStringList({"tomorrow=broken"}));
    }
}

TEST_F(KeywordTrackerTest, ReplacingTheWholeTextBreaksAndForgetsInOneStep)
{
    type("Pay rent tomorrow !! ");
    EXPECT_EQ(states(), QStringList({"!!=committed", "tomorrow=committed"}));
    setText("!");
    // "!!" keeps its beginning "!" in the text; "tomorrow" loses "tomorro".
    EXPECT_EQ(states(), QStringList({"!!=broken"}));
    setText("x");
    EXPECT_TRUE(tracker.committed.isEmpty());
}

TEST_F(KeywordTrackerTest, ChipsSharingMatchedTextGiveOneEntry)
{
    type("Dinner tonight ");
    EXPECT_EQ(states(), QStringList({"tonight=committed"}));
}

TEST_F(KeywordTrackerTest, ShortKeysUseThemselvesOrTheirFirstCharacterAsBeginning)
{
    tracker.committed.insert("x", true);
    tracker.committed.insert("ab", true);
    setText("x a");
    EXPECT_EQ(states(), QStringList({"ab=broken", "x=broken"}));
    setText("a");
    EXPECT_EQ(states(), QStringList({"ab=broken"}));
    setText("");
    EXPECT_TRUE(tracker.committed.isEmpty());
}

// Keys with a non-word character at an edge: only deleting into the key
// itself may break it, not deleting the space after it.
TEST_F(KeywordTrackerTest, MarksAndTagsBreakOnlyWhenDeletedInto)
{
    type("Pay rent !! ");
    EXPECT_EQ(states(), QStringList({"!!=committed"}));
    backspace(); // the space
    EXPECT_EQ(states(), QStringList({"!!=committed"}));
    EXPECT_EQ(chipLabels(), QStringList({"Medium"}));
    backspace(); // into the mark
    EXPECT_EQ(states(), QStringList({"!!=broken"}));
    type("!");
    EXPECT_TRUE(chipLabels().isEmpty());

    tracker = KeywordTracker();
    text.clear();
    type("Email Ann #work ");
    backspace();
    EXPECT_EQ(states(), QStringList({"#work=committed"}));
    backspace();
    EXPECT_EQ(states(), QStringList({"#work=broken"}));

    tracker = KeywordTracker();
    text.clear();
    type("Plan #\"x y\" ");
    backspace();
    EXPECT_EQ(states(), QStringList({"#\"x y\"=committed"}));
    backspace();
    EXPECT_EQ(states(), QStringList({"#\"x y\"=broken"}));
}

TEST(KeywordPresenceTest, PutsBoundariesOnlyAtWordEdges)
{
    const struct {
        QString key;
        QString text;
        bool present;
    } rows[] = {
        {"tomorrow", "call TOMORROW", true},
        {"tomorrow", "call tomorrows", false},
        {"at 5pm", "meet at 5pm!", true},
        {"!!", "pay !!", true},
        {"!!", "pay !", false},
        {"!!!", "pay !!", false},
        {"#work", "x #work", true},
        {"#work", "x #workshop", false},
        {"#\"x y\"", "plan #\"x y\"", true},
        {"#\"x y\"", "plan #\"x y", false},
        {"3/15", "due 3/15", true},
        {"3/15", "due 3/155", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(KeywordTracker::stillPresent(row.key, row.text), row.present)
            << row.key.toStdString() << " in " << row.text.toStdString();
}

} // namespace
} // namespace mk::test
