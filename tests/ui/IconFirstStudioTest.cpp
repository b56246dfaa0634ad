/*
 * Runs the studio's model against a Settings object, then clicks through the view that sits on it.
 * Theme and mode are stored under their own keys and the app icon under others, so a swatch
 * changes the theme alone while a tile changes theme and icon together. After a tap the tests read
 * both the stored strings and what the model derives from them: marks, colours, texts and the
 * alternate icon name.
 */
#include "platform/Settings.h"
#include "support/AccessibleTree.h"
#include "support/QtPrinters.h"
#include "support/UiDriver.h"
#include "ui/shell/AlternateIconName.h"
#include "ui/shell/IconFirstStudioView.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

namespace {

using mk::AppearanceMode;
using mk::AppTheme;

// Written out as plain strings, so renaming a stored key, which would lose users' saved choices,
// fails here.
const QString kTheme = QStringLiteral("appTheme");
const QString kMode = QStringLiteral("appearanceMode");

TEST(IconFirstStudioModel, DefaultsAreStellarMediumWithTheDarkIcon)
{
    // The tests each build their own Settings and count on it starting without stored choices.
    mk::Settings settings;
    mk::IconFirstStudioModel model(settings);
    EXPECT_EQ(model.currentTheme(), AppTheme::stellar);
    EXPECT_EQ(model.modeBranch(), AppearanceMode::medium);
    EXPECT_EQ(model.backgroundColours(), std::pair(mk::colorFromHex(u"1E3A6B"), mk::colorFromHex(u"1A325E")));
    EXPECT_TRUE(model.isModeMarked(AppearanceMode::medium));
    EXPECT_TRUE(model.isSwatchMarked(AppTheme::stellar));
    EXPECT_EQ(model.selectedIconOption().displayName, QStringLiteral("Stellar"));
    EXPECT_EQ(model.themeAndModeLine(), QStringLiteral("Stellar \u2022 Medium"));
    EXPECT_EQ(model.iconStyleText(), QStringLiteral("Dark"));
}

TEST(IconFirstStudioModel, UnknownStoredStringsDrawStellarDarkWithNothingMarked)
{
    // Matching is exact: "Dark" with a capital is not "dark", and the theme is stored as "void_",
    // not "void". A mode that is present but unknown draws dark, unlike a missing one, which gives
    // medium.
    for (const char* mode : {"Dark", ""}) {
        mk::Settings settings;
        settings.set(kMode, mode);
        settings.set(kTheme, "void");
        mk::IconFirstStudioModel model(settings);
        EXPECT_EQ(model.modeBranch(), AppearanceMode::dark);
        EXPECT_EQ(model.currentTheme(), AppTheme::stellar);
        for (AppearanceMode m : mk::allAppearanceModes())
            EXPECT_FALSE(model.isModeMarked(m));
        for (AppTheme t : mk::allThemes())
            EXPECT_FALSE(model.isSwatchMarked(t));
        EXPECT_EQ(model.themeAndModeLine(), QStringLiteral("Stellar \u2022 Dark"));
        // Dark is already what is drawn, yet the tap must still store it. Skipping the write
        // because modeBranch() is dark would leave the unknown string in place and no chip marked.
        model.tapMode(AppearanceMode::dark);
        EXPECT_EQ(settings.stringValue(kMode), QStringLiteral("dark"));
        EXPECT_TRUE(model.isModeMarked(AppearanceMode::dark));
        model.tapSwatch(AppTheme::void_);
        EXPECT_EQ(settings.stringValue(kTheme), QStringLiteral("void_"));
    }
}

TEST(IconFirstStudioModel, TilesSetThemeAndIconWhileSwatchesLeaveTheIcon)
{
    mk::Settings settings;
    mk::IconFirstStudioModel model(settings);
    // The tests below rely on the order of this list: Stellar is first and Nova third.
    const auto& options = mk::AppIconOption::allOptions();
    const mk::AppIconOption nova = options[2];
    const mk::AppIconOption stellar = options[0];

    model.tapTile(nova);
    EXPECT_EQ(settings.stringValue(kTheme), QStringLiteral("nova"));
    EXPECT_EQ(mk::alternateIconName(settings), QStringLiteral("AppIconNova"));
    model.toggleIconStyle();
    EXPECT_EQ(mk::alternateIconName(settings), QStringLiteral("AppIconNovaLight"));
    EXPECT_EQ(model.iconStyleText(), QStringLiteral("Light"));

    model.tapSwatch(AppTheme::mars);
    // The theme is now Mars, but the icon stays Nova in its light form, because a swatch does not
    // touch the icon's keys.
    EXPECT_EQ(model.selectedIconOption(), nova);
    EXPECT_EQ(mk::alternateIconName(settings), QStringLiteral("AppIconNovaLight"));
    EXPECT_EQ(model.accent(), mk::colorFromHex(u"DC2626"));
    EXPECT_EQ(model.themeAndModeLine(), QStringLiteral("Mars \u2022 Medium"));

    model.toggleIconStyle(); // back to dark
    model.tapTile(stellar);
    EXPECT_EQ(settings.stringValue(kTheme), QStringLiteral("stellar"));
    // Dark Stellar is the standard icon, so it has no alternate name and its key is removed
    // instead of stored. Light Stellar does have a name, as the last check shows.
    EXPECT_EQ(mk::alternateIconName(settings), std::nullopt);
    EXPECT_FALSE(settings.contains(QStringLiteral("macAppIconTheme")));
    model.toggleIconStyle();
    EXPECT_EQ(mk::alternateIconName(settings), QStringLiteral("AppIconStellarLight"));
}

TEST(IconFirstStudioModel, SelectedChipTextContrastsWithTheAccent)
{
    mk::Settings settings;
    mk::IconFirstStudioModel model(settings);
    EXPECT_EQ(model.chipForeground(AppearanceMode::medium), QColor(Qt::white));
    // Written past the model, which must read the setting afresh on the next call. The text turns
    // dark because white would be hard to read on this accent.
    settings.set(kTheme, "solar");
    EXPECT_EQ(model.chipForeground(AppearanceMode::medium), mk::colorFromHex(u"111827"));
    // Unmarked chips use the secondary text colour (medium: white at 80%).
    EXPECT_EQ(model.chipForeground(AppearanceMode::dark).alphaF(), 0.8f);
}

TEST(IconFirstStudioModel, LightVariantInUseStartsTheToggleOnLight)
{
    mk::Settings settings;
    // Stored before the model is built, as an earlier run would have left them.
    settings.set(QStringLiteral("macAppIconTheme"), "nebula");
    settings.set(QStringLiteral("macAppIconLight"), true);
    mk::IconFirstStudioModel model(settings);
    EXPECT_TRUE(model.useLightIcon());
    EXPECT_EQ(model.selectedIconOption().theme, AppTheme::nebula);
}

TEST(IconFirstStudioView, ButtonsCarryIdentifiersAndStoreChoices)
{
    mk::Settings settings;
    mk::IconFirstStudioView view(settings);
    view.resize(700, 900);
    view.show();
    // The view has to be on screen and laid out before clicks can land on its buttons.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    mk::test::UiDriver ui(&view);
    int changes = 0;
    QObject::connect(&view.model(), &mk::IconFirstStudioModel::changed, [&] { ++changes; });

    ui.require(QStringLiteral("themeStudio_button_iconStyleToggle"));
    EXPECT_TRUE(mk::test::heardInWords(&view));
    // The spoken name carries the current style as well as the label, so a listener hears the
    // state of the toggle.
    EXPECT_EQ(mk::test::spokenName(ui.require(QStringLiteral("themeStudio_button_iconStyleToggle"))),
              QStringLiteral("Icon Style: ") + view.model().iconStyleText());
    for (const char* name : {"Stellar", "Void", "Pulsar"}) {
        ui.require(QStringLiteral("themeStudio_button_icon") + QLatin1String(name));
        ui.require(QStringLiteral("themeStudio_button_palette") + QLatin1String(name));
    }
    // The identifier uses the shown name "Void", while the stored value is "void_".
    ui.click(QStringLiteral("themeStudio_button_paletteVoid"));
    EXPECT_EQ(settings.stringValue(kTheme), QStringLiteral("void_"));
    ui.click(QStringLiteral("themeStudio_button_modeLight"));
    EXPECT_EQ(settings.stringValue(kMode), QStringLiteral("light"));
    ui.click(QStringLiteral("themeStudio_button_iconEmber"));
    EXPECT_EQ(settings.stringValue(kTheme), QStringLiteral("ember"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("macAppIconTheme")), QStringLiteral("ember"));
    // At least one signal for each of the three clicks. The tile stores both a theme and an icon,
    // so the exact number is left open.
    EXPECT_GE(changes, 3);
    // Found by its identifier, heard by the word it shows.
    EXPECT_EQ(ui.require(QStringLiteral("themeStudio_button_modeDark"))->accessibleName(), QStringLiteral("Dark"));
}

} // namespace
