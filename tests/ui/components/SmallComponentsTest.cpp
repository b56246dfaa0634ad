/*
 * Holds two small value checks: a table that runs colour names through colorFromName, one test per
 * row, and the message an undo toast builds from a text and a count.
 */
#include "support/ParamNames.h"
#include "ui/components/ColorFromName.h"
#include "ui/components/SystemColors.h"
#include "ui/components/UndoToast.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

struct ColorCase {
    QString name;
    std::optional<QColor> expected;
};

MK_PRINT_ROW_AS(ColorCase, name)

class ColorFromNameTest : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorFromNameTest, Reads)
{
    EXPECT_EQ(colorFromName(GetParam().name), GetParam().expected);
}

// The malformed hex rows expect whatever colorFromHex returns for the same text, so a leading #
// hands the name to hex reading. Names match in any case, RED like Red, but a space on either
// side, the spelling "grey", "black" and a null string give no colour.
INSTANTIATE_TEST_SUITE_P(
    Names, ColorFromNameTest,
    testing::Values(
        ColorCase{QStringLiteral("#FF8800"), QColor(0xFF, 0x88, 0x00)},
        ColorCase{QStringLiteral("#"), colorFromHex(u"#")}, ColorCase{QStringLiteral("#zz"), colorFromHex(u"#zz")},
        ColorCase{QStringLiteral("Red"), systemColors::red()}, ColorCase{QStringLiteral("RED"), systemColors::red()},
        ColorCase{QStringLiteral("gray"), systemColors::gray()},
        ColorCase{QStringLiteral("indigo"), systemColors::indigo()}, ColorCase{QStringLiteral("grey"), std::nullopt},
        ColorCase{QStringLiteral(" red"), std::nullopt}, ColorCase{QStringLiteral("red "), std::nullopt},
        ColorCase{QStringLiteral("black"), std::nullopt}, ColorCase{QString(), std::nullopt}),
    [](const testing::TestParamInfo<ColorCase>& row) { return paramName(row.index, row.param.name); });

TEST(UndoToastTest, TheCountSuffixStartsAtTwo)
{
    // The count includes the task the message is about, so the suffix shows one less: 2 gives "(1
    // more)", 3 gives "(2 more)", and 0 or 1 leaves the text bare.
    EXPECT_EQ(UndoToast::displayMessage(QStringLiteral("Task completed"), 0), QStringLiteral("Task completed"));
    EXPECT_EQ(UndoToast::displayMessage(QStringLiteral("Task completed"), 1), QStringLiteral("Task completed"));
    EXPECT_EQ(UndoToast::displayMessage(QStringLiteral("Task completed"), 2),
              QStringLiteral("Task completed (1 more)"));
    EXPECT_EQ(UndoToast::displayMessage(QStringLiteral("Task deleted"), 3), QStringLiteral("Task deleted (2 more)"));
}

} // namespace
} // namespace mk::test
