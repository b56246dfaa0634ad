/*
 * Follows the app icon choice from two stored keys, macAppIconTheme and macAppIconLight, to an
 * icon name and then to drawn pixels. The tests write the keys directly or through
 * setAlternateIconName and MacAppIcon::set, and read back what is derived from them.
 * MacAppIcon::showsBundledIcon and the application's window icon belong to the whole process, not
 * to a Settings object, so they reflect whichever call came last. The artwork is checked by
 * sampling single points of the image.
 */
#include "platform/Settings.h"
#include "support/QtPrinters.h"
#include "ui/shell/AlternateIconName.h"
#include "ui/shell/AppIconOption.h"
#include "ui/shell/DockIconArtwork.h"
#include "ui/shell/MacAppIcon.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using mk::AppTheme;

TEST(AppIconOption, FifteenOptionsInThemeOrder)
{
    const auto& options = mk::AppIconOption::allOptions();
    // Stops here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(options.size(), 15);
    EXPECT_EQ(options.first(), (mk::AppIconOption{"Stellar", AppTheme::stellar}));
    EXPECT_EQ(options.last(), (mk::AppIconOption{"Pulsar", AppTheme::pulsar}));
    EXPECT_EQ(options[11], (mk::AppIconOption{"Void", AppTheme::void_}));
}

struct NameCase {
    const char* storedTheme; // nullptr: absent
    bool light;
    const char* name; // nullptr: no name
    AppTheme current;
};

TEST(AlternateIconName, FollowsTheStoredChoice)
{
    // The stored text has to be an exact raw value. "void" lacks the trailing underscore, so it
    // counts as no choice and falls back to stellar: no name in dark, AppIconStellarLight in
    // light. "void_" with light set gives AppIconVoidLight.
    const NameCase cases[] = {
        {nullptr, false, nullptr, AppTheme::stellar},
        {"nebula", true, "AppIconNebulaLight", AppTheme::nebula},
        {"nebula", false, "AppIconNebula", AppTheme::nebula},
        {"void", false, nullptr, AppTheme::stellar},
        {"void", true, "AppIconStellarLight", AppTheme::stellar},
        {"void_", true, "AppIconVoidLight", AppTheme::void_},
        {"mars", true, "AppIconMarsLight", AppTheme::mars},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.storedTheme ? c.storedTheme : "(absent)");
        mk::Settings settings;
        if (c.storedTheme)
            settings.set(QStringLiteral("macAppIconTheme"), c.storedTheme);
        settings.set(QStringLiteral("macAppIconLight"), c.light);
        const auto name = mk::alternateIconName(settings);
        // Both sides turn a missing name into "(none)", so an absent name matches only a row that
        // expects none.
        EXPECT_EQ(name.value_or(QStringLiteral("(none)")), c.name ? QString(c.name) : QStringLiteral("(none)"));
        EXPECT_EQ(mk::AppIconOption::current(settings).theme, c.current);
    }
}

TEST(AlternateIconName, SettingANameStoresOrResetsTheChoice)
{
    mk::Settings settings;
    mk::setAlternateIconName(settings, QStringLiteral("AppIconNovaLight"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("macAppIconTheme")), QStringLiteral("nova"));
    EXPECT_TRUE(settings.boolValue(QStringLiteral("macAppIconLight")));
    EXPECT_FALSE(mk::MacAppIcon::showsBundledIcon());

    // Light stellar is an alternate icon like the others and is stored; only dark stellar has no
    // name of its own.
    mk::setAlternateIconName(settings, QStringLiteral("AppIconStellarLight"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("macAppIconTheme")), QStringLiteral("stellar"));
    EXPECT_FALSE(mk::MacAppIcon::showsBundledIcon());

    // Wrong case, the never-produced stellar dark name and no name all reset.
    for (const std::optional<QString>& reset : {std::optional<QString>("appiconnebula"),
                                                std::optional<QString>("AppIconStellar"), std::optional<QString>()}) {
        // Stores a choice first, so that every round has keys to remove. Without it, the later
        // rounds would pass on the reset of the round before.
        mk::setAlternateIconName(settings, QStringLiteral("AppIconMars"));
        mk::setAlternateIconName(settings, reset);
        EXPECT_FALSE(settings.contains(QStringLiteral("macAppIconTheme")));
        EXPECT_FALSE(settings.contains(QStringLiteral("macAppIconLight")));
        EXPECT_TRUE(mk::MacAppIcon::showsBundledIcon());
        EXPECT_EQ(mk::alternateIconName(settings), std::nullopt);
    }
}

TEST(DockIconArtwork, GeometryScalesWithTheCanvas)
{
    const mk::DockIconGeometry g = mk::dockIconGeometry(512);
    EXPECT_DOUBLE_EQ(g.tile, 412);
    EXPECT_DOUBLE_EQ(g.cornerRadius, 92.5);
    EXPECT_DOUBLE_EQ(g.borderWidth, 2.048);
    EXPECT_NEAR(g.glyph, 369.65, 0.01);
    EXPECT_LT(g.glyphOffset.x(), 0);
    EXPECT_GT(g.glyphOffset.y(), 0);
    // A border of 2.048 on 512 is 0.004 of the canvas, which would come to 0.8 on 200. The
    // expected 1 is a lower limit on the width.
    EXPECT_DOUBLE_EQ(mk::dockIconGeometry(200).borderWidth, 1);
}

TEST(DockIconArtwork, VariantsColourTileBorderAndGlyph)
{
    const QImage light = mk::renderDockIconArtwork(AppTheme::void_, true);
    ASSERT_EQ(light.size(), QSize(1024, 1024));
    EXPECT_EQ(light.pixelColor(0, 0).alpha(), 0); // outside the tile
    EXPECT_EQ(light.pixelColor(512, 120), QColor(Qt::white)); // tile, above the glyph
    // The 412 tile on a 512 canvas becomes 824 on 1024, leaving a margin of 100 on each side, so x
    // = 101 lands in the border, about 4 pixels wide.
    EXPECT_EQ(light.pixelColor(101, 512), QColor(0xE5, 0xE7, 0xEB)); // border on the tile's edge
    EXPECT_EQ(light.pixelColor(400, 366), QColor(0x09, 0x09, 0x0B)); // glyph bar

    const QImage dark = mk::renderDockIconArtwork(AppTheme::stellar, false);
    EXPECT_EQ(dark.pixelColor(512, 120), QColor(0x1D, 0x4E, 0xD8));
    EXPECT_EQ(dark.pixelColor(400, 366), QColor(Qt::white));
}

TEST(MacAppIcon, StoredChoiceIsAppliedAtLaunch)
{
    mk::Settings settings;
    mk::MacAppIcon::applyStored(settings);
    EXPECT_TRUE(mk::MacAppIcon::showsBundledIcon());
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // "void" is not a raw value, so applying it must leave the bundled icon in place.
    settings.set(QStringLiteral("macAppIconTheme"), "void");
    mk::MacAppIcon::applyStored(settings);
    EXPECT_TRUE(mk::MacAppIcon::showsBundledIcon());

    mk::MacAppIcon::set(settings, AppTheme::stellar, true);
    EXPECT_FALSE(mk::MacAppIcon::showsBundledIcon());
    const QImage shown = QApplication::windowIcon().pixmap(1024).toImage();
    EXPECT_EQ(shown.pixelColor(512, 120), QColor(Qt::white));
    // Light swaps the dark variant's pair: the tile is white and the glyph takes 1D4ED8, the
    // colour of the dark tile.
    EXPECT_EQ(shown.pixelColor(400, 366), QColor(0x1D, 0x4E, 0xD8));
}

} // namespace
