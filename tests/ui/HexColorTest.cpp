/*
 * Checks how colours are read from hex text and written back. A table of strings goes through
 * colorFromHex and is compared channel by channel, while two plain tests cover colorToHex, which
 * leaves out alpha and rounds channels down.
 */
#include "support/ParamNames.h"
#include "support/QtPrinters.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

namespace {

struct HexCase {
    const char16_t* text;
    int r, g, b, a;
};

MK_PRINT_ROW_AS(HexCase, text)

class HexColorParse : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColorParse, GivesChannels)
{
    const HexCase c = GetParam();
    const QColor color = mk::colorFromHex(QString::fromUtf16(c.text));
    EXPECT_EQ(color.red(), c.r);
    EXPECT_EQ(color.green(), c.g);
    EXPECT_EQ(color.blue(), c.b);
    EXPECT_EQ(color.alpha(), c.a);
}

// Three digits are doubled, so #808 gives 0x88, which is 136. Eight digits start with alpha, so
// 80FF0000 is red at 128. Lengths of 0, 5, 7 and 9 give opaque black. "0x12AB" has six characters
// and the value 0x12AB, so red is 0, green 0x12 and blue 0xAB.
INSTANTIATE_TEST_SUITE_P(EdgeStrings, HexColorParse,
                         ::testing::Values(HexCase{u"#1D4ED8", 29, 78, 216, 255}, HexCase{u"1D4ED8", 29, 78, 216, 255},
                                           HexCase{u"1d4ed8", 29, 78, 216, 255}, HexCase{u"#FFF", 255, 255, 255, 255},
                                           HexCase{u"#808", 136, 0, 136, 255}, HexCase{u"  #abc  ", 170, 187, 204, 255},
                                           HexCase{u"80FF0000", 255, 0, 0, 128}, HexCase{u"", 0, 0, 0, 255},
                                           HexCase{u"12345", 0, 0, 0, 255}, HexCase{u"1234567", 0, 0, 0, 255},
                                           HexCase{u"123456789", 0, 0, 0, 255}, HexCase{u"GGGGGG", 0, 0, 0, 255},
                                           // Scanning stops at the first non-digit; the length still picks RRGGBB.
                                           HexCase{u"12G456", 0, 0, 0x12, 255}, HexCase{u"0x12AB", 0, 0x12, 0xAB, 255},
                                           // Punctuation is trimmed only at the ends.
                                           HexCase{u"(#00FF00);", 0, 255, 0, 255}, HexCase{u"00-FF0", 0, 0, 0, 255}),
                         [](const auto& testCase) {
                             // The index goes into the name because names within a suite must be
                             // unique.
                             return mk::test::paramName(testCase.index, QString::fromUtf16(testCase.param.text));
                         });

TEST(HexColor, FormatsUpperCaseWithHashAndRoundTrips)
{
    EXPECT_EQ(mk::colorToHex(mk::colorFromHex(u"#1D4ED8")), QStringLiteral("#1D4ED8"));
    // The 10 needs a leading zero to become 0A, and the alpha of 7 leaves no trace.
    EXPECT_EQ(mk::colorToHex(QColor(10, 11, 255, 7)), QStringLiteral("#0A0BFF"));
}

TEST(HexColor, FormattingTruncatesFractionalChannels)
{
    // 0.999 × 255 is 254.7 and gives FE; 0.5 × 255 is 127.5 and gives 7F. Rounding to nearest
    // would give FF and 80.
    EXPECT_EQ(mk::colorToHex(QColor::fromRgbF(0.999f, 0.5f, 0.0f)), QStringLiteral("#FE7F00"));
}

} // namespace
