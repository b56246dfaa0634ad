/*
 * Pins the catalogue of project icons and colours, the icon suggestions drawn from a project's
 * name, and the words a screen reader is given for both. The catalogue checks fix its totals and
 * both ends, so an entry added or removed must be matched here. Suggestions are tested as a table
 * in which the order of the icons matters.
 */
#include "support/ParamNames.h"
#include "support/QtPrinters.h"
#include "ui/components/ColorFromName.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SymbolGlyphTable.h"

#include <QSet>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

TEST(ProjectAppearanceTest, CatalogueHoldsEveryIconKeywordAndColourWithAGlyphEach)
{
    const auto& entries = ProjectAppearance::iconEntries();
    // Stops the test on a wrong size, so the first and last entries are not read from an empty
    // list.
    ASSERT_EQ(entries.size(), 81);
    qsizetype keywords = 0;
    QSet<QString> symbols;
    for (const auto& e : entries) {
        EXPECT_GE(e.keywords.size(), 5) << e.symbol.toStdString();
        EXPECT_LE(e.keywords.size(), 12) << e.symbol.toStdString();
        keywords += e.keywords.size();
        symbols.insert(e.symbol);
        // A missing entry would draw the fallback circle in the icon grid.
        EXPECT_TRUE(glyphForSymbol(e.symbol).has_value()) << e.symbol.toStdString();
    }
    EXPECT_EQ(keywords, 615);
    // As many distinct symbols as entries, so no icon appears twice.
    EXPECT_EQ(symbols.size(), 81);
    QStringList fromEntries;
    for (const auto& e : entries)
        fromEntries << e.symbol;
    EXPECT_EQ(ProjectAppearance::icons(), fromEntries);
    EXPECT_EQ(entries.first().symbol, QStringLiteral("folder.fill"));
    EXPECT_EQ(entries.last().symbol, QStringLiteral("megaphone.fill"));

    const auto& colors = ProjectAppearance::colors();
    ASSERT_EQ(colors.size(), 13);
    EXPECT_EQ(colors.first().name, QStringLiteral("red"));
    EXPECT_EQ(colors.last().name, QStringLiteral("gray"));
    // The row's colour names and the catalogue are one table.
    for (const auto& c : colors)
        EXPECT_EQ(colorFromName(c.name.toUpper()), std::optional<QColor>(c.color)) << c.name.toStdString();
    // The lookup ignores case, as the capitals in the loop above show, but it neither trims spaces
    // nor accepts another spelling.
    EXPECT_FALSE(colorFromName(QStringLiteral(" red")).has_value());
    EXPECT_FALSE(colorFromName(QStringLiteral("grey")).has_value());
}

// The expected icons are compared in order, best match first.
struct SuggestionCase {
    QString name;
    QStringList expected;
};

MK_PRINT_ROW_AS(SuggestionCase, name)

class SuggestedIconsTest : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(SuggestedIconsTest, MatchesTheCatalogueScoring)
{
    EXPECT_EQ(ProjectAppearance::suggestedIcons(GetParam().name), GetParam().expected);
}

// Single letters suggest nothing, while the two characters of 5k are enough. Repeating a word does
// not repeat its icon: "run run" still gives figure.run once.
const SuggestionCase kSuggestions[] = {
    {QString(), {}},
    {QStringLiteral(" - -- "), {}},
    {QStringLiteral("a b"), {}},
    {QStringLiteral("Q"), {}},
    {QStringLiteral("Garden"), {"leaf.fill"}},
    {QStringLiteral("Home"), {"house.fill", "hammer.fill", "person.fill"}},
    {QStringLiteral("Marathon training"), {"figure.run", "dumbbell.fill", "drop.fill"}},
    {QStringLiteral("Dog walking"), {"pawprint.fill", "figure.walk"}},
    {QStringLiteral("Trip to Japan"),
     {"airplane", "suitcase.fill", "list.bullet.clipboard.fill", "star.fill", "person.2.fill"}},
    {QStringLiteral("run run"), {"figure.run"}},
    {QStringLiteral("DIY shelves"), {"scissors", "hammer.fill"}},
    {QStringLiteral("5k"), {"figure.run"}},
    {QStringLiteral("Café"), {}},
    // A decomposed accent is one perceived character: "é" alone is no word.
    {QStringLiteral("e\u0301"), {}},
};

// GoogleTest needs unique, non-empty test names of plain letters, digits and underscores. Some
// rows are blank or accented, so the row's index goes into the name too.
INSTANTIATE_TEST_SUITE_P(Names, SuggestedIconsTest, ::testing::ValuesIn(kSuggestions),
                         [](const ::testing::TestParamInfo<SuggestionCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

// The underscore splits words just as spaces do, case is folded, and the single letter x is
// dropped, leaving run twice.
TEST(ProjectAppearanceTest, RepeatedWordCountsEachTime)
{
    // "run run" scores figure.run 10 (two exact matches twice plus prefixes);
    // the words are kept with their repeats.
    EXPECT_EQ(ProjectAppearance::words(QStringLiteral("run  RUN_x")), (QStringList{"run", "run"}));
}

// An icon choice is heard by a word of the catalogue, never by its symbol
// name; every icon of the catalogue has one.
TEST(ProjectAppearanceTest, EveryIconIsHeardByAWordNotItsSymbol)
{
    EXPECT_EQ(ProjectAppearance::spokenIconName(QStringLiteral("star.fill")), QStringLiteral("Star icon"));
    // The spoken word need not come from the symbol: the cup is heard as Coffee.
    EXPECT_EQ(ProjectAppearance::spokenIconName(QStringLiteral("cup.and.saucer.fill")), QStringLiteral("Coffee icon"));
    EXPECT_EQ(ProjectAppearance::spokenIconName(QStringLiteral("box.truck.fill")), QStringLiteral("Box truck icon"));
    for (const QString& symbol : ProjectAppearance::icons()) {
        const QString spoken = ProjectAppearance::spokenIconName(symbol);
        // Symbol names such as star.fill carry dots, so a dot in the spoken text would mean the
        // raw symbol had slipped through.
        EXPECT_FALSE(spoken.contains(QLatin1Char('.'))) << symbol.toStdString();
        EXPECT_TRUE(spoken.endsWith(QStringLiteral(" icon"))) << symbol.toStdString();
    }
    EXPECT_EQ(ProjectAppearance::spokenColorName(QStringLiteral("teal")), QStringLiteral("Teal"));
}

} // namespace
} // namespace mk::test
