/*
 * Checks that theme colours are parsed from their hex text once and then reused. One test compares
 * the stored colours with a fresh parse for each theme and mode; the other watches the parser's
 * global call counter while widgets repaint.
 */
#include "ui/components/ThemedBackground.h"
#include "ui/theme/ColorRoles.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

constexpr std::array kModes{AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light};

// The kept colours are the palette's text read as colorFromHex reads it.
TEST(ThemeColorsTest, KeptColoursAreThePalettesTextReadOnce)
{
    for (AppTheme theme : allThemes()) {
        const ThemePalette& p = palette(theme);
        const ThemeColors& c = themeColors(theme);
        EXPECT_EQ(c.accent, colorFromHex(p.accent)) << rawValue(theme).toStdString();
        EXPECT_EQ(c.iconBackground, colorFromHex(p.iconBackground)) << rawValue(theme).toStdString();
        for (AppearanceMode mode : kModes) {
            // Both calls return the top colour first and the bottom one second, so the pairs can
            // be compared by position.
            const auto [topHex, bottomHex] = backgroundHexes(theme, mode);
            const auto [top, bottom] = backgroundColors(theme, mode);
            EXPECT_EQ(top, colorFromHex(topHex)) << rawValue(theme).toStdString() << int(mode);
            EXPECT_EQ(bottom, colorFromHex(bottomHex)) << rawValue(theme).toStdString() << int(mode);
        }
    }
}

// Once each theme has been drawn, painting again in any theme and mode, any
// number of times and at any size, reads no colour text.
TEST(ThemeColorsTest, APaintOfTheThemedBackgroundReadsNoColourText)
{
    QWidget host;
    ThemedBackground::apply(&host);
    QWidget inner(&host);
    inner.setGeometry(10, 20, 30, 40);
    // The inner widget paints the host's background, so one grab of the host runs both ways of
    // painting.
    ThemedBackground::applyAs(&inner, &host);
    host.resize(120, 90);
    const auto paintEverywhere = [&](int size) {
        host.resize(size, size);
        for (AppTheme theme : allThemes()) {
            for (AppearanceMode mode : kModes) {
                setEnvironmentTheme(&host, theme);
                setEnvironmentAppearanceMode(&host, mode);
                (void)host.grab();
                // Colours asked for directly through the roles must not parse text either, so they
                // are part of the measured work.
                const ColorRoles roles(theme, mode);
                (void)roles.accent(0.5);
                (void)roles.flatBackground();
                (void)roles.cardBorder();
            }
        }
    };
    // This first pass may still parse, as it is the first to draw each theme here. The count is
    // taken after it.
    paintEverywhere(100);
    const quint64 before = hexColorParseCount();
    // The sizes are 60, 110 and 160, none equal to the first pass, so a result kept for one size
    // can't hide a parse.
    for (int round = 0; round < 3; ++round)
        paintEverywhere(60 + 50 * round);
    EXPECT_EQ(hexColorParseCount(), before);
}

} // namespace
} // namespace mk::test
