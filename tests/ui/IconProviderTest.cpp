#include "ui/components/IconProvider.h"
#include "ui/components/SymbolGlyphTable.h"
#include "ui/navigation/MacSidebarItem.h"

#include <QFileInfo>
#include <QRawFont>
#include <QSet>
#include <gtest/gtest.h>

namespace {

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
    for (mk::MacSidebarItem item : mk::allSidebarItems())
        EXPECT_TRUE(mk::glyphForSymbol(mk::systemImage(item))) << mk::systemImage(item).toStdString();
    EXPECT_EQ(mk::IconProvider::glyph(u"no.such.symbol"), mk::IconProvider::fallbackGlyph);
}

TEST(IconProvider, EveryGlyphExistsInTheInstalledFont)
{
    if (!QFileInfo::exists(mk::IconProvider::defaultFontPath()))
        GTEST_SKIP() << "icon font not installed";
    const QRawFont font(mk::IconProvider::defaultFontPath(), 24);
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
    const mk::IconProvider missing(QStringLiteral("/nonexistent/font.ttf"));
    EXPECT_FALSE(missing.hasFont());
    EXPECT_TRUE(hasPixelOf(missing.pixmap(u"checklist", tint, 32), tint));
    EXPECT_FALSE(missing.icon(u"tray", tint).isNull());
}

} // namespace
