/*
 * Checks that the symbol table, the lookups over it and the icon font agree, and that the provider
 * paints what it is asked for. The table tests need no font, while the checks that draw real
 * glyphs are skipped where it is not installed. Drawings are judged by reading their pixels back:
 * hasPixelOf looks for one exact colour and inkedRuns counts separate marks. The last test tells a
 * repeated pixmap from a new drawing by cache key and image.
 */
#include "ui/components/IconProvider.h"
#include "ui/components/SymbolGlyphTable.h"
#include "ui/navigation/MacSidebarItem.h"

#include <QFileInfo>
#include <QRawFont>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Exact equality works because a pixel the glyph covers fully carries the tint unblended;
// half-covered edge pixels differ and are passed over. An empty pixmap has no pixels and gives
// false.
bool hasPixelOf(const QPixmap& pixmap, const QColor& colour)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

TEST(IconProvider, TableNamesAreUniqueAndCoverTheSidebar)
{
    QSet<QString> names;
    for (const mk::SymbolGlyph& entry : mk::symbolGlyphs()) {
        EXPECT_FALSE(names.contains(entry.symbol)) << "twice: " << entry.symbol.data();
        names.insert(entry.symbol);
    }
    // An unknown name gets the fallback glyph instead of an error, so a section missing from the
    // table would show up only as a wrong icon.
    for (mk::MacSidebarItem item : mk::allSidebarItems())
        EXPECT_TRUE(mk::glyphForSymbol(mk::systemImage(item))) << mk::systemImage(item).toStdString();
    EXPECT_EQ(mk::IconProvider::glyph(u"no.such.symbol"), mk::IconProvider::fallbackGlyph);
}

// Each name finds its own entry however the name is held; a name that only
// resembles one never finds it.
TEST(IconProvider, EveryNameFindsItsOwnEntryAndNearMissesFindNone)
{
    for (const mk::SymbolGlyph& entry : mk::symbolGlyphs()) {
        const QString utf16 = entry.symbol;
        // Comparing addresses shows that the lookup returns the table's own entry and not an equal
        // one elsewhere.
        EXPECT_EQ(mk::findSymbolGlyph(entry.symbol), &entry) << entry.symbol.data();
        EXPECT_EQ(mk::findSymbolGlyph(utf16), &entry) << entry.symbol.data();
        EXPECT_EQ(mk::glyphForSymbol(utf16), std::optional(entry.glyph)) << entry.symbol.data();
        EXPECT_EQ(mk::glyphRepeat(utf16), entry.repeat) << entry.symbol.data();
        // Near misses find nothing, or the entry of exactly that name.
        for (const QString& miss :
             {utf16.chopped(1), utf16 + QLatin1Char('.'), QLatin1Char(' ') + utf16, utf16.toUpper()}) {
            const mk::SymbolGlyph* found = mk::findSymbolGlyph(miss);
            // For "calendar" the misses are "calenda", "calendar.", " calendar" and "CALENDAR". A
            // miss may happen to be another entry's real name, so a hit passes only if it is a
            // different entry spelled exactly like the miss.
            EXPECT_TRUE(!found || (found != &entry && found->symbol == miss)) << miss.toStdString();
        }
    }
    EXPECT_EQ(mk::findSymbolGlyph(u""), nullptr);
}

TEST(IconProvider, EveryGlyphExistsInTheInstalledFont)
{
    if (!QFileInfo::exists(mk::IconProvider::defaultFontPath()))
        GTEST_SKIP() << "icon font not installed";
    const QRawFont font(mk::IconProvider::defaultFontPath(), 24);
    // Stops here on an unreadable font, as the checks below would otherwise fail once for each
    // entry.
    ASSERT_TRUE(font.isValid());
    EXPECT_TRUE(font.supportsCharacter(QChar(mk::IconProvider::fallbackGlyph)));
    for (const mk::SymbolGlyph& entry : mk::symbolGlyphs())
        EXPECT_TRUE(font.supportsCharacter(QChar(entry.glyph))) << entry.symbol.data();
    EXPECT_TRUE(mk::IconProvider::shared().hasFont());
}

TEST(IconProvider, TintsAtDrawTimeWithOrWithoutTheFont)
{
    const QColor tint(0xDC, 0x26, 0x26);
    if (mk::IconProvider::shared().hasFont()) {
        EXPECT_TRUE(hasPixelOf(mk::IconProvider::shared().pixmap(u"checklist", tint, 32), tint));
    }
    // A path with no file behind it gives a provider without a font, which must still paint in the
    // tint and return a usable icon.
    const mk::IconProvider missing(QStringLiteral("/nonexistent/font.ttf"));
    EXPECT_FALSE(missing.hasFont());
    EXPECT_TRUE(hasPixelOf(missing.pixmap(u"checklist", tint, 32), tint));
    EXPECT_FALSE(missing.icon(u"tray", tint).isNull());
}

// The marks of a glyph drawn in a row: runs of inked columns.
int inkedRuns(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        bool inked = false;
        // One pixel with alpha above 128 marks the column as inked, so faint antialiased edges do
        // not join two neighbouring marks.
        for (int y = 0; y < image.height() && !inked; ++y)
            inked = qAlpha(image.pixel(x, y)) > 128;
        // Counts only the step from blank to inked: columns 0, 1, 1, 0, 1 give 2 runs.
        runs += inked && !inRun;
        inRun = inked;
    }
    return runs;
}

// Medium and high priority differ as their symbols do: two marks, three marks.
TEST(IconProvider, PriorityMarksDrawTheirCountOfExclamationMarks)
{
    if (!mk::IconProvider::shared().hasFont())
        GTEST_SKIP() << "icon font not installed";
    const mk::IconProvider& icons = mk::IconProvider::shared();
    for (const int side : {12, 16, 24, 48}) {
        const QPixmap two = icons.pixmap(u"exclamationmark.2", Qt::black, side, 2.0);
        const QPixmap three = icons.pixmap(u"exclamationmark.3", Qt::black, side, 2.0);
        EXPECT_EQ(inkedRuns(two), 2) << side;
        EXPECT_EQ(inkedRuns(three), 3) << side;
        // The row stays inside the square.
        const QImage edge = three.toImage().convertToFormat(QImage::Format_ARGB32);
        // Ink in the first or last column would mean the row of marks was cut off; a faint edge
        // below 128 is allowed.
        for (int y = 0; y < edge.height(); ++y) {
            EXPECT_LT(qAlpha(edge.pixel(0, y)), 128) << side;
            EXPECT_LT(qAlpha(edge.pixel(edge.width() - 1, y)), 128) << side;
        }
    }
    EXPECT_EQ(mk::glyphRepeat(u"exclamationmark.2"), 2);
    EXPECT_EQ(mk::glyphRepeat(u"exclamationmark.3"), 3);
    EXPECT_EQ(mk::glyphRepeat(u"checklist"), 1);
    EXPECT_EQ(mk::glyphRepeat(u"no.such.symbol"), 1);
}

} // namespace

// A symbol is drawn once for each thing that goes into its pixels: asked
// again it is the same pixmap, and any other colour, size, pixel ratio or
// font is a drawing of its own.
TEST(IconProvider, ASymbolIsDrawnOnceForEachColourSizeRatioAndFont)
{
    const mk::IconProvider& icons = mk::IconProvider::shared();
    if (!icons.hasFont())
        GTEST_SKIP() << "icon font not installed";
    const QColor red(0xDC, 0x26, 0x26);
    const QColor blue(0x25, 0x63, 0xEB);
    const QPixmap first = icons.pixmap(u"tray.fill", red, 18, 1.0);
    // Copies of a QPixmap share its cacheKey and a newly painted one gets another, so equal keys
    // show that nothing was drawn again.
    EXPECT_EQ(icons.pixmap(u"tray.fill", red, 18, 1.0).cacheKey(), first.cacheKey());

    struct Variant {
        const char* what;
        QPixmap pixmap;
        // The logical side times the pixel ratio: 18 at 1.5 gives 27.
        QSize deviceSize;
        qreal ratio;
    };
    const mk::IconProvider missing(QStringLiteral("/nonexistent/font.ttf"));
    const QList<Variant> variants{
        {"another colour", icons.pixmap(u"tray.fill", blue, 18, 1.0), {18, 18}, 1.0},
        {"another size", icons.pixmap(u"tray.fill", red, 24, 1.0), {24, 24}, 1.0},
        {"another pixel ratio", icons.pixmap(u"tray.fill", red, 18, 2.0), {36, 36}, 2.0},
        {"a fractional pixel ratio", icons.pixmap(u"tray.fill", red, 18, 1.5), {27, 27}, 1.5},
        {"another symbol", icons.pixmap(u"folder", red, 18, 1.0), {18, 18}, 1.0},
        {"no font", missing.pixmap(u"tray.fill", red, 18, 1.0), {18, 18}, 1.0},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        EXPECT_NE(v.pixmap.cacheKey(), first.cacheKey());
        EXPECT_EQ(v.pixmap.size(), v.deviceSize);
        EXPECT_DOUBLE_EQ(v.pixmap.devicePixelRatio(), v.ratio);
        // A new drawing has a new key even if its pixels are the same, so the images are compared
        // as well.
        EXPECT_NE(v.pixmap.toImage(), first.toImage());
    }
    // Index 0 is the blue variant, so that row has to stay first in the list.
    EXPECT_TRUE(hasPixelOf(variants[0].pixmap, blue));
    EXPECT_FALSE(hasPixelOf(variants[0].pixmap, red));
}
