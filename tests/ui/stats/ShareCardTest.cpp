// The share cards' kinds and shapes, their texts and their full-size images.
#include "stats/ShareCardFormat.h"
#include "stats/ShareCardTemplate.h"
#include "stats/StatsCalculator.h"
#include "support/TimeZonePin.h"
#include "ui/stats/ShareCard.h"
#include "ui/stats/ShareCardBodies.h"
#include "ui/stats/ShareCardLook.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

using namespace mk;

namespace {

TEST(ShareCardKinds, RawValuesTitlesAndSizes)
{
    struct Kind {
        ShareCardTemplate kind;
        const char* raw;
        const char* title;
    };
    for (const Kind& k :
         {Kind{ShareCardTemplate::streak, "streak", "Streak"}, Kind{ShareCardTemplate::weekly, "weekly", "Weekly"},
          Kind{ShareCardTemplate::monthly, "monthly", "Monthly"},
          Kind{ShareCardTemplate::allTime, "allTime", "All Time"}}) {
        // Checks both directions, so a raw value that is written can be read back as the same
        // kind.
        EXPECT_EQ(rawValue(k.kind), k.raw);
        EXPECT_EQ(title(k.kind), k.title);
        EXPECT_EQ(shareCardTemplateFromRaw(k.raw), k.kind);
    }
    EXPECT_EQ(shareCardFormatFromRaw("story"), ShareCardFormat::story);
    EXPECT_EQ(shareCardFormatFromRaw("post"), ShareCardFormat::post);
    // Matching is exact: a capital letter, an added underscore, an unknown word or empty text
    // gives no value. Every entry goes through both parsers, so "Streak" must fail as a format
    // too.
    for (const char* bad : {"", "Streak", "all_time", "Post", "square"}) {
        EXPECT_EQ(shareCardTemplateFromRaw(bad), std::nullopt) << bad;
        EXPECT_EQ(shareCardFormatFromRaw(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(imageSize(ShareCardFormat::story), QSize(1080, 1920));
    EXPECT_EQ(imageSize(ShareCardFormat::post), QSize(1080, 1080));
    // The aspect is width over height: 1080 / 1920 = 0.5625, and 320 * 0.5625 = 180. Rounding
    // keeps a tiny floating-point error from failing the check.
    EXPECT_EQ(qRound(320 * previewAspect(ShareCardFormat::story)), 180);
}

// Zero takes the plural like every count other than one.
TEST(ShareCardKinds, DayCountsSayDayOnlyForOne)
{
    for (const auto& [days, text] :
         QList<std::pair<qint64, QString>>{{0, "0 days"}, {1, "1 day"}, {2, "2 days"}, {12, "12 days"}})
        EXPECT_EQ(dayCount(days), text);
}

class ShareCardImage : public ::testing::Test {
protected:
    // Compares red, green and blue one by one and ignores alpha. The tolerance lets a gradient's
    // last pixel pass even if it falls slightly short of the end colour.
    static bool near(QColor a, QColor b, int tolerance = 6)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
               qAbs(a.blue() - b.blue()) <= tolerance;
    }

    // Declared before stats because members are initialised in order: the Calendar() made in
    // oneDayStreak() is then created with the pin already in place.
    test::TimeZonePin pin{QStringLiteral("UTC"), QStringLiteral("en_US")};
    StatsCalculator stats = oneDayStreak();

    static StatsCalculator oneDayStreak()
    {
        StreakData streak;
        streak.currentStreak = 1;
        streak.longestStreak = 1;
        return {{}, streak, std::nullopt, 3, Calendar(), nullptr};
    }
};

TEST_F(ShareCardImage, FullSizeImagesOnTheMediumGradientInEveryMode)
{
    const ThemePalette& p = palette(AppTheme::nebula);
    for (ShareCardFormat format : allShareCardFormats())
        for (ShareCardTemplate kind : allShareCardTemplates()) {
            const QImage medium = ShareCard::render(kind, format,
                                                    ShareCardLook::of(AppTheme::nebula, AppearanceMode::medium), stats);
            const QImage dark = ShareCard::render(kind, format,
                                                  ShareCardLook::of(AppTheme::nebula, AppearanceMode::dark), stats);
            ASSERT_EQ(medium.size(), imageSize(format));
            // Pixels count from 0, so the last one of a story card is (1079, 1919).
            const QPoint bottomRight(medium.width() - 1, medium.height() - 1);
            EXPECT_TRUE(near(medium.pixelColor(bottomRight), colorFromHex(p.mediumBottom)))
                << rawValue(kind).toStdString();
            // Near the top left corner and in the bottom right one only the background shows.
            // Equal pixels there, together with unequal images as a whole, mean that the mode
            // changes the content but not the gradient.
            EXPECT_EQ(medium.pixelColor(2, 2), dark.pixelColor(2, 2)) << "the background ignores the mode";
            EXPECT_EQ(medium.pixelColor(bottomRight), dark.pixelColor(bottomRight));
            // Highlights are white on medium and the accent on dark.
            EXPECT_NE(medium, dark) << rawValue(kind).toStdString();
        }
}

TEST_F(ShareCardImage, TheWeekRingClosesAtOrAbove100)
{
    // Builds a week with a chosen completion rate from a copy of stats. The completed tasks have
    // no due date and the due ones stay open, so each group feeds only one side of the fraction:
    // weekWith(3, 2) gives 3 / 2 = 150 %.
    const auto weekWith = [this](int completed, int due) {
        StatsCalculator s = stats;
        for (int i = 0; i < completed; ++i) {
            MKTask t;
            t.isCompleted = true;
            t.completedAt = Clock::system().now();
            s.tasks.append(t);
        }
        for (int i = 0; i < due; ++i) {
            MKTask t;
            t.dueDate = Clock::system().now();
            s.tasks.append(t);
        }
        return s;
    };
    const ShareCardLook look = ShareCardLook::of(AppTheme::stellar, AppearanceMode::medium);
    // The same open tasks: left of the middle only the ring's arc can differ.
    const StatsCalculator none = weekWith(0, 2), full = weekWith(2, 2), over = weekWith(3, 2);
    // The pictures prove something only if the rates are really 0, 100 and 150, so the test stops
    // here when they are not.
    ASSERT_EQ(none.weekCompletionRate(), 0);
    ASSERT_EQ(full.weekCompletionRate(), 100);
    ASSERT_EQ(over.weekCompletionRate(), 150);
    const QImage empty = ShareCard::render(ShareCardTemplate::weekly, ShareCardFormat::story, look, none);
    const QImage closed = ShareCard::render(ShareCardTemplate::weekly, ShareCardFormat::story, look, full);
    const QImage beyond = ShareCard::render(ShareCardTemplate::weekly, ShareCardFormat::story, look, over);
    // Left of x = 440 lie the ring's left half and the start of the lines
    // that read the same in all three cards.
    int diffLeft = 0, diffBeyond = 0;
    // Walks the left strip of all three images at once; each comparison adds 1 for a pixel that
    // differs and 0 for one that matches.
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < 440; ++x) {
            diffLeft += empty.pixel(x, y) != closed.pixel(x, y);
            diffBeyond += closed.pixel(x, y) != beyond.pixel(x, y);
        }
    EXPECT_GT(diffLeft, 100) << "a full ring draws its left half";
    // Anything above 100 % has to stop at a full turn. One differing pixel in the strip is enough
    // to fail.
    EXPECT_EQ(diffBeyond, 0) << "150 % draws the same closed ring";
}

} // namespace
