/*
 * Holds the theme and appearance tables to fixed expected values: order, raw strings, palette
 * colours, and the text colour worked out from each accent. kRows is the reference, and one loop
 * compares every theme with its row, so a new or changed theme needs its row edited in the same
 * position. The remaining tests cover what the table can't show: how unknown raw strings are
 * turned down, how odd hex strings are read, and which palette colours make up a background. The
 * tests share no changing state and can run in any order.
 */
#include "support/QtPrinters.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

namespace {

using mk::AppearanceMode;
using mk::AppTheme;

// What one theme is expected to hold. The seven colours carry no labels: their order is that of
// the fields array in the palette test, accent first and icon background last, so the two must be
// reordered together.
struct PaletteRow {
    AppTheme theme;
    const char* raw;
    const char* name;
    const char* colours[7];
    const char* foreground;
};

// The whole table, with the text colour each accent gets.
const PaletteRow kRows[] = {
    {AppTheme::stellar,
     "stellar",
     "Stellar",
     {"2563EB", "0A0F1E", "101830", "1E3A6B", "1A325E", "EEF2FC", "1D4ED8"},
     "FFFFFF"},
    {AppTheme::nebula,
     "nebula",
     "Nebula",
     {"7C3AED", "0F0720", "1A1035", "553C9A", "44337A", "F5F3FF", "6D28D9"},
     "FFFFFF"},
    {AppTheme::nova, "nova", "Nova", {"F43F5E", "190A0E", "2D1219", "9F1239", "881337", "FFF1F2", "E11D48"}, "111827"},
    {AppTheme::solar,
     "solar",
     "Solar",
     {"F59E0B", "1A130A", "27200F", "78530D", "6B4A0C", "FFFBEB", "D97706"},
     "111827"},
    {AppTheme::aurora,
     "aurora",
     "Aurora",
     {"10B981", "0A1510", "0F1F17", "1B4332", "14532D", "ECFDF5", "059669"},
     "111827"},
    {AppTheme::eclipse,
     "eclipse",
     "Eclipse",
     {"94A3B8", "060810", "0C1018", "2D3B50", "1E293B", "F0F2F5", "111827"},
     "111827"},
    {AppTheme::comet,
     "comet",
     "Comet",
     {"0891B2", "0A1518", "0F2027", "1B5E75", "155E75", "ECFEFF", "0E7490"},
     "111827"},
    {AppTheme::quasar,
     "quasar",
     "Quasar",
     {"D946EF", "150A18", "2A1230", "86198F", "701A75", "FDF4FF", "C026D3"},
     "111827"},
    {AppTheme::mars, "mars", "Mars", {"DC2626", "180A0A", "2D1212", "991B1B", "7F1D1D", "FEF2F2", "B91C1C"}, "FFFFFF"},
    {AppTheme::vega, "vega", "Vega", {"22C55E", "0A1A0F", "0F2518", "166534", "14532D", "F0FDF4", "16A34A"}, "111827"},
    {AppTheme::neptune,
     "neptune",
     "Neptune",
     {"0369A1", "0A1218", "0E1A25", "0E5A85", "075985", "EFF6FF", "0C4A6E"},
     "FFFFFF"},
    {AppTheme::void_,
     "void_",
     "Void",
     {"A1A1AA", "050505", "0A0A0C", "3F3F46", "27272A", "F4F4F5", "09090B"},
     "111827"},
    {AppTheme::ember,
     "ember",
     "Ember",
     {"FF6600", "1A0F05", "271A0A", "9A3D00", "7C3100", "FFF5EB", "CC5200"},
     "111827"},
    {AppTheme::mercury,
     "mercury",
     "Mercury",
     {"64748B", "0F1218", "1E293B", "475569", "334155", "F1F5F9", "475569"},
     "FFFFFF"},
    // Neither colour reaches 4.5 on pulsar; white has the higher ratio.
    {AppTheme::pulsar,
     "pulsar",
     "Pulsar",
     {"6366F1", "0B0B20", "141435", "3730A3", "312E81", "EEF0FF", "4F46E5"},
     "FFFFFF"},
};

TEST(AppTheme, FifteenThemesInOrderWithTheirPalettes)
{
    // A differing count stops the test before allThemes() is indexed by row number.
    ASSERT_EQ(mk::allThemes().size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const PaletteRow& row = kRows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(mk::allThemes()[i], row.theme);
        EXPECT_EQ(mk::rawValue(row.theme), QLatin1String(row.raw));
        EXPECT_EQ(mk::themeFromRawValue(QLatin1String(row.raw)), row.theme);
        const mk::ThemePalette& p = mk::palette(row.theme);
        EXPECT_EQ(p.displayName, QLatin1String(row.name));
        const QLatin1StringView fields[] = {p.accent,       p.darkTop,     p.darkBottom,    p.mediumTop,
                                            p.mediumBottom, p.lightBottom, p.iconBackground};
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(fields[f], QLatin1String(row.colours[f])) << "field " << f;
        // The text colour is computed from the accent, not stored in the palette. By the WCAG
        // contrast formula, pulsar's 6366F1 gives about 4.47 against white and 3.96 against
        // 111827, so white is expected.
        EXPECT_EQ(mk::preferredForegroundHex(p.accent), QLatin1String(row.foreground));
    }
}

TEST(AppTheme, RawValuesMatchExactly)
{
    // Matching is by case and whole string, and a display name such as "Stellar" is not a raw
    // value. themeFromRawValue reports a miss as nullopt, while themeOrStellar turns it into
    // stellar.
    EXPECT_EQ(mk::themeFromRawValue(u"void"), std::nullopt);
    EXPECT_EQ(mk::themeFromRawValue(u"Stellar"), std::nullopt);
    EXPECT_EQ(mk::themeFromRawValue(u"void_"), AppTheme::void_);
    EXPECT_EQ(mk::themeOrStellar(u"nope"), AppTheme::stellar);
}

TEST(AppTheme, RelativeLuminanceReadsTheLowestTwentyFourBits)
{
    EXPECT_DOUBLE_EQ(mk::relativeLuminance(u"FFFFFF"), 1.0);
    // Text without a usable number reads as 0, which is black. "0x12" is among them: taken as
    // hexadecimal 12 it would be a faint blue with a luminance above 0.
    for (const char16_t* black : {u"000000", u"", u"#", u"zzzz", u"0x12"})
        EXPECT_DOUBLE_EQ(mk::relativeLuminance(black), 0.0) << QString::fromUtf16(black).toStdString();
    // Eight digits drop their alpha; three digits are not expanded.
    EXPECT_DOUBLE_EQ(mk::relativeLuminance(u"00FFFFFF"), 1.0);
    EXPECT_DOUBLE_EQ(mk::relativeLuminance(u"FFF"), mk::relativeLuminance(u"000FFF"));
    // Read as 000FFF, the colour is a dark blue with a luminance near 0.076, so white text wins.
    // Were the short form expanded to FFFFFF, the answer would be 111827, as on the next line.
    EXPECT_EQ(mk::preferredForegroundHex(u"FFF"), QStringLiteral("FFFFFF"));
    EXPECT_EQ(mk::preferredForegroundHex(u"FFFFFF"), QStringLiteral("111827"));
}

TEST(AppearanceMode, RawValuesAndBackgroundColours)
{
    ASSERT_EQ(mk::allAppearanceModes().size(), 3u);
    EXPECT_EQ(mk::rawValue(AppearanceMode::dark), QStringLiteral("dark"));
    EXPECT_EQ(mk::appearanceModeFromRawValue(u"medium"), AppearanceMode::medium);
    EXPECT_EQ(mk::appearanceModeFromRawValue(u"Dark"), std::nullopt);
    EXPECT_EQ(mk::appearanceModeFromRawValue(u""), std::nullopt);

    using P = std::pair<QLatin1StringView, QLatin1StringView>;
    EXPECT_EQ(mk::backgroundHexes(AppTheme::stellar, AppearanceMode::dark), P("0A0F1E", "101830"));
    EXPECT_EQ(mk::backgroundHexes(AppTheme::stellar, AppearanceMode::medium), P("1E3A6B", "1A325E"));
    // The palette has no top colour for light mode, only lightBottom; the top is expected to be
    // plain white.
    EXPECT_EQ(mk::backgroundHexes(AppTheme::mars, AppearanceMode::light), P("FFFFFF", "FEF2F2"));
}

} // namespace
