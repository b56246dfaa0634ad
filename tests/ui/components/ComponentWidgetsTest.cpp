/*
 * Checks small task and note widgets through their public results and through simulated clicks:
 * title text with links, a checkbox, a note row, assignee badges and an undo banner. Pure text
 * rules run as tables of named rows, where each row pairs an input with its expected output. Tests
 * that click first show the widget and wait for its window to become active. The checkbox runs on
 * a hand-driven scheduler, so its animation is tested without real time passing.
 */
#include "support/AccessibleTree.h"
#include "support/ComponentFakes.h"
#include "support/ParamNames.h"
#include "ui/components/AssigneeBadges.h"
#include "ui/components/NoteRow.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskTitleText.h"
#include "ui/components/UndoToast.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Two different colours, so a comparison of runs also tells whether a piece was painted as text or
// as a link.
const QColor kText(Qt::white);
const QColor kLink(Qt::cyan);

// ---- title runs ----

struct TitleCase {
    const char* name;
    QString title;
    bool linksEnabled;
    // Each run holds its text, its colour and, where it can be clicked, an address. Joined in
    // order, the runs give the text on screen.
    QList<TaskTitleText::Run> runs;
    // Expected full addresses, one per line; empty when nothing can be clicked.
    QString toolTip;
};

MK_PRINT_ROW_AS(TitleCase, name)

class TaskTitleTextTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TaskTitleTextTest, SplitsIntoRunsAndToolTip)
{
    const TitleCase& c = GetParam();
    TaskTitleText text;
    text.setContent(c.title, QFont(), kText, kLink, false, c.linksEnabled);
    EXPECT_EQ(text.currentRuns(), c.runs);
    EXPECT_EQ(text.linkToolTip(), c.toolTip);
    // The widget's own tool tip is compared for emptiness only; its exact wording is checked
    // through linkToolTip.
    EXPECT_EQ(text.toolTip().isEmpty(), c.toolTip.isEmpty());
}

const QUrl kExample(QStringLiteral("https://example.com/a"));

INSTANTIATE_TEST_SUITE_P(Titles, TaskTitleTextTest,
                         testing::Values(TitleCase{"empty", QString(), true, {}, QString()},
                                         TitleCase{"plain",
                                                   QStringLiteral("Buy milk"),
                                                   true,
                                                   {{QStringLiteral("Buy milk"), kText, std::nullopt}},
                                                   QString()},
                                         TitleCase{"link_between_words",
                                                   QStringLiteral("Read https://example.com/a today"),
                                                   true,
                                                   {{QStringLiteral("Read "), kText, std::nullopt},
                                                    {QStringLiteral("example.com/\u2026"), kLink, kExample},
                                                    {QStringLiteral(" today"), kText, std::nullopt}},
                                                   QStringLiteral("https://example.com/a")},
                                         TitleCase{"links_off_keep_the_label",
                                                   QStringLiteral("Read https://example.com/a"),
                                                   false,
                                                   {{QStringLiteral("Read "), kText, std::nullopt},
                                                    {QStringLiteral("example.com/\u2026"), kLink, std::nullopt}},
                                                   QString()},
                                         TitleCase{"trimmed_punctuation_stays_plain",
                                                   QStringLiteral("(see https://example.com/a)."),
                                                   true,
                                                   {{QStringLiteral("(see "), kText, std::nullopt},
                                                    {QStringLiteral("example.com/\u2026"), kLink, kExample},
                                                    {QStringLiteral(")."), kText, std::nullopt}},
                                                   QStringLiteral("https://example.com/a")},
                                         TitleCase{"host_without_dot_is_text",
                                                   QStringLiteral("Open http://localhost/x"),
                                                   true,
                                                   {{QStringLiteral("Open http://localhost/x"), kText, std::nullopt}},
                                                   QString()},
                                         TitleCase{"same_address_twice",
                                                   QStringLiteral("https://example.com/a https://example.com/a"),
                                                   true,
                                                   {{QStringLiteral("example.com/\u2026"), kLink, kExample},
                                                    {QStringLiteral(" "), kText, std::nullopt},
                                                    {QStringLiteral("example.com/\u2026"), kLink, kExample}},
                                                   QStringLiteral("https://example.com/a\nhttps://example.com/a")}),
                         [](const testing::TestParamInfo<TitleCase>& row) { return std::string(row.param.name); });

TEST(TaskTitleTextWidgetTest, ClickingALabelOpensItsAddressAndAStrikeCoversEverything)
{
    TaskTitleText text;
    QFont font;
    font.setPixelSize(16);
    text.setContent(QStringLiteral("https://example.com/a"), font, kText, kLink, true, true);
    // The height is taken from the same width the widget gets, so half of it is a sensible place
    // to aim the clicks at.
    text.resize(300, text.heightForWidth(300));
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&text));
    QList<QUrl> opened;
    QObject::connect(&text, &TaskTitleText::linkActivated, [&](const QUrl& url) { opened.append(url); });
    // Five pixels in lies on the label, because the title consists of the link alone. The later
    // click at 290 of 300 lies past the end of the short label.
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(5, text.height() / 2));
    EXPECT_EQ(opened, QList<QUrl>{kExample});
    EXPECT_TRUE(text.strikethrough());
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(290, text.height() / 2));
    EXPECT_EQ(opened.size(), 1) << "a click beyond the text opens nothing";
}

// ---- checkbox ----

TEST(TaskCheckboxTest, EachClickTogglesOnceAndPopsForThreeTenths)
{
    // Time moves only through advance(). The scheduler is declared before the checkbox, which
    // holds a pointer to it, so it is destroyed after it.
    ManualScheduler time;
    TaskCheckbox box(&time);
    // Records the animation state at the moment of each callback, so one list proves both how
    // often the callback ran and that the pop had begun before it.
    std::vector<bool> animatingAtToggle;
    box.setOnToggle([&] { animatingAtToggle.push_back(box.isAnimating()); });
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));

    // A corner of the square, outside the ring, counts.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(animatingAtToggle, std::vector<bool>{true});
    box.setCompleted(true);
    // During the pop the disc and the checkmark are enlarged by different amounts.
    EXPECT_DOUBLE_EQ(box.discScale(), 1.2);
    EXPECT_DOUBLE_EQ(box.checkmarkScale(), 1.3);
    time.advance(100);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(animatingAtToggle.size(), 2u);
    // The clicks fall at 0 and 100, and this brings the time to 300. The reset set by the first
    // click is due now and ends the pop, although the second click is only 200 old.
    time.advance(200);
    EXPECT_FALSE(box.isAnimating()) << "the first click's reset ends the pop";
    EXPECT_DOUBLE_EQ(box.discScale(), 1.0);
    EXPECT_EQ(box.objectName(), QStringLiteral("component_button_checkbox"));
    // Heard as what a click does, never by its identifier.
    EXPECT_EQ(mk::test::spokenName(&box), QStringLiteral("Mark Incomplete"));
    // The spoken name follows the state: a completed box offers to mark the task incomplete, an
    // open one to complete it.
    box.setCompleted(false);
    EXPECT_EQ(mk::test::spokenName(&box), QStringLiteral("Complete"));
}

// ---- note row ----

struct PreviewCase {
    const char* name;
    QString body;
    QString preview;
};

MK_PRINT_ROW_AS(PreviewCase, name)

class NoteRowPreviewTest : public testing::TestWithParam<PreviewCase> {};

TEST_P(NoteRowPreviewTest, TrimsAndCutsAtAHundredCharacters)
{
    EXPECT_EQ(NoteRow::previewText(GetParam().body), GetParam().preview);
}

// The thumb and its skin tone are two code points and four UTF-16 units but one visible character.
// The string therefore counts as 100 characters while its QString size is 103, and a limit based
// on size() would cut it.
const QString kHundred = QString(99, QLatin1Char('a')) + QStringLiteral("\U0001F44D\U0001F3FD");

// Space at both ends is removed before counting, so padding cannot push a text over the limit, and
// a blank body gives an empty preview. The 101st character is replaced by three dots that come on
// top of the hundred. Line breaks inside the text survive.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NoteRowPreviewTest,
    testing::Values(
        PreviewCase{"empty", QString(), QString()}, PreviewCase{"blank", QStringLiteral(" \t\n "), QString()},
        PreviewCase{"hundred_with_a_toned_emoji_is_whole", kHundred, kHundred},
        PreviewCase{"outer_space_does_not_count", QStringLiteral("  \n") + kHundred + QStringLiteral("\n "), kHundred},
        PreviewCase{"hundred_and_one_is_cut", kHundred + QStringLiteral("b"), kHundred + QStringLiteral("...")},
        PreviewCase{"inner_breaks_stay", QStringLiteral(" a\nb "), QStringLiteral("a\nb")}),
    [](const testing::TestParamInfo<PreviewCase>& row) { return std::string(row.param.name); });

TEST(NoteRowTest, AClickAnywhereRunsOnTapOnce)
{
    MKNote note;
    // The title looks like markup, so the test can tell whether it is passed on as typed.
    note.title = QStringLiteral("<i>Plans</i>");
    int taps = 0;
    NoteRow row(note, [&] { ++taps; });
    row.resize(400, row.heightForWidth(400));
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row));
    // Aims at the top right corner, away from the text, to show that the whole row reacts.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 5, 5));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(row.objectName(), QStringLiteral("notes_button_noteRow"));
    // Heard by the title as typed, never by its identifier.
    EXPECT_EQ(mk::test::spokenName(&row), QStringLiteral("<i>Plans</i>"));
}

// ---- badges ----

TEST(AssigneeBadgesTest, ShowsThreeInitialsThenTheRest)
{
    using Badge = AssigneeBadges::Badge;
    // No map and an empty map are treated alike: no badges.
    EXPECT_TRUE(AssigneeBadges::badges(std::nullopt).isEmpty());
    EXPECT_TRUE(AssigneeBadges::badges(QMap<QString, QString>{}).isEmpty());
    // An assignee without a name still gets a badge, only with no initial. A lower-case name gives
    // an upper-case initial but is itself kept as typed.
    const QMap<QString, QString> two{{"u1", "ann"}, {"u2", QString()}};
    EXPECT_EQ(AssigneeBadges::badges(two), (QList<Badge>{{"A", false, "ann"}, {QString(), false, QString()}}));
    // QMap iterates by key, so the user ids decide who is shown. Five people give three initials
    // and a "+2" badge, which is marked as the overflow badge and carries no name.
    const QMap<QString, QString> five{{"u1", "Ann"}, {"u2", "Bea"}, {"u3", "Cy"}, {"u4", "Dee"}, {"u5", "Eve"}};
    EXPECT_EQ(AssigneeBadges::badges(five),
              (QList<Badge>{{"A", false, "Ann"}, {"B", false, "Bea"}, {"C", false, "Cy"}, {"+2", true, QString()}}));
    AssigneeBadges badges;
    badges.setAssigneeNames(five);
    // Four badges, each 20 wide, overlap their neighbour by 6 at three joins: 80 - 18 = 62.
    EXPECT_EQ(badges.sizeHint().width(), 4 * 20 - 3 * 6);
}

// ---- undo banner ----

TEST(UndoToastWidgetTest, UndoAllOnlyWithTheActionAndTwoEntries)
{
    UndoToast toast;
    int undos = 0;
    int undoAlls = 0;
    // A single entry hides the second button even though an action for it is given.
    toast.setContent(
        QStringLiteral("Task completed"), 1, [&] { ++undos; }, [&] { ++undoAlls; });
    toast.resize(500, 60);
    // isVisible() is false for any child of a window that is not shown, so the banner must be on
    // screen before the button checks mean anything.
    toast.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&toast));
    EXPECT_FALSE(toast.undoAllButton()->isVisible());
    EXPECT_EQ(toast.messageLabel()->text(), QStringLiteral("Task completed"));

    // The message names the latest entry and the suffix counts the others: 3 entries give "(2
    // more)". The tags in the text must reach the label unchanged, which is why its format has to
    // be plain text.
    toast.setContent(
        QStringLiteral("<b>3</b> tasks deleted"), 3, [&] { ++undos; }, [&] { ++undoAlls; });
    EXPECT_TRUE(toast.undoAllButton()->isVisible());
    EXPECT_EQ(toast.messageLabel()->text(), QStringLiteral("<b>3</b> tasks deleted (2 more)"));
    EXPECT_EQ(toast.messageLabel()->textFormat(), Qt::PlainText);
    // Each button must run its own callback once, so both counters end at 1.
    QTest::mouseClick(toast.undoAllButton(), Qt::LeftButton);
    QTest::mouseClick(toast.undoButton(), Qt::LeftButton);
    EXPECT_EQ(undoAlls, 1);
    EXPECT_EQ(undos, 1);

    // Three entries, but no action for undoing them all, so the button must disappear again. This
    // also shows that new content replaces the earlier callback instead of keeping it.
    toast.setContent(QStringLiteral("Task completed"), 3, [&] { ++undos; });
    EXPECT_FALSE(toast.undoAllButton()->isVisible());
    EXPECT_EQ(toast.undoButton()->objectName(), QStringLiteral("component_button_undo"));
    EXPECT_EQ(toast.undoAllButton()->objectName(), QStringLiteral("component_button_undoAll"));
}

} // namespace
} // namespace mk::test
