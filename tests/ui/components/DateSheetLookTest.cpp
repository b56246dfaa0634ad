/*
 * Opens the date sheet over a themed window once per appearance mode and checks three things: the
 * painted background, how light the text is, and the calendar's highlight. The mode and theme are
 * set on the window alone and the sheet receives just a day, a flag and an accent, so a matching
 * background shows that it took its colours from the window it was presented over. The expected
 * background comes from the same palette, using the bottom colour for that mode.
 */
#include "ui/components/DateSheet.h"
#include "ui/components/SheetPresenter.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using mk::AppearanceMode;
using mk::AppTheme;

struct LookCase {
    const char* name;
    AppearanceMode mode;
    bool lightText;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookCase; without it a failing row would print as raw bytes.
void PrintTo(const LookCase& c, std::ostream* out)
{
    *out << c.name;
}

QColor screenColour(AppTheme theme, AppearanceMode mode)
{
    const mk::ThemePalette& p = mk::palette(theme);
    switch (mode) {
    case AppearanceMode::dark: return mk::colorFromHex(p.darkBottom);
    case AppearanceMode::medium: return mk::colorFromHex(p.mediumBottom);
    case AppearanceMode::light: return mk::colorFromHex(p.lightBottom);
    }
    // Reached only for a value outside the three modes; the invalid colour returned reads as
    // "#000000" through name().
    return {};
}

class DateSheetLook : public ::testing::TestWithParam<LookCase> {};

// The "Pick a Date" sheet a task row opens lies on its window's colours,
// with words that read on them, and keeps the chosen day in the accent.
TEST_P(DateSheetLook, LiesOnTheColoursOfTheWindowItIsOpenedOver)
{
    const LookCase& c = GetParam();
    QWidget window;
    mk::setEnvironmentTheme(&window, AppTheme::nebula);
    mk::setEnvironmentAppearanceMode(&window, c.mode);
    window.resize(480, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QColor accent = mk::colorFromHex(mk::palette(AppTheme::nebula).accent);
    QPointer<mk::DateSheet> sheet = new mk::DateSheet(QDate(2026, 3, 11), true, accent);
    mk::SheetPresenter::windowModal().presentSheet(sheet, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const QImage painted = sheet->grab().toImage();
    EXPECT_EQ(painted.pixelColor(QPoint(4, painted.height() / 2)).name(),
              screenColour(AppTheme::nebula, c.mode).name());
    // Lightness runs from 0 to 255, so 128 splits light words from dark ones.
    EXPECT_EQ(sheet->palette().color(QPalette::WindowText).lightness() > 128, c.lightText);
    EXPECT_EQ(sheet->calendar()->palette().color(QPalette::Highlight), accent);
    delete sheet;
}

INSTANTIATE_TEST_SUITE_P(Modes, DateSheetLook,
                         ::testing::Values(LookCase{"Dark", AppearanceMode::dark, true},
                                           LookCase{"Medium", AppearanceMode::medium, true},
                                           LookCase{"Light", AppearanceMode::light, false}),
                         [](const ::testing::TestParamInfo<LookCase>& param) { return std::string(param.param.name); });

} // namespace
