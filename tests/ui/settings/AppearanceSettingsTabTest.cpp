/*
 * Checks the appearance tab: which theme, mode and icon are marked for given settings, and what a
 * click stores, syncs and restyles. The tests put values into the settings or leave them unset,
 * show the tab, click its controls by position, and then read the marks, the local settings and
 * the profile in the fake cloud. The positions follow the order in which the tab lists its
 * choices, so reordering those changes what the tests click.
 */
#include "SettingsWorld.h"
#include "support/AccessibleTree.h"

#include "ui/components/AppearanceColors.h"
#include "ui/settings/AppearanceButtons.h"
#include "ui/settings/MacAppearanceSettingsTab.h"
#include "ui/settings/MacSettingsView.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace mk::test {
namespace {

using AppearanceTab = SettingsWorld;

// Returns the object names of all marked cards, not just the first, so that comparing with a
// one-item list also catches a second mark or none.
QStringList markedCards(const MacAppearanceSettingsTab& tab)
{
    QStringList out;
    for (ThemeCard* card : tab.themeCards())
        if (card->look().marked)
            out << card->objectName();
    return out;
}

// The same for the mode buttons.
QStringList markedModes(const MacAppearanceSettingsTab& tab)
{
    QStringList out;
    for (ModeButton* button : tab.modeButtons())
        if (button->look().marked)
            out << button->objectName();
    return out;
}

TEST_F(AppearanceTab, NothingStoredMarksStellarMediumAndTheDarkIcon)
{
    MacAppearanceSettingsTab tab(services());
    showActive(&tab);
    EXPECT_EQ(markedModes(tab), QStringList{QStringLiteral("themeStudio_button_modeMedium")});
    EXPECT_EQ(markedCards(tab), QStringList{QStringLiteral("themeStudio_button_paletteStellar")});
    // Themes are addressed by position: 0 is stellar, 2 nova, 4 aurora and 11 void.
    ASSERT_EQ(tab.iconTiles().size(), 15);
    EXPECT_TRUE(tab.iconTiles().at(0)->look().marked);
    // The argument asks for the light variant, so false is the dark one.
    EXPECT_TRUE(tab.variantButton(false)->isChecked());
    // Identifiers end in the display name, never the raw value "void_".
    EXPECT_EQ(tab.themeCards().at(11)->objectName(), QStringLiteral("themeStudio_button_paletteVoid"));
    EXPECT_EQ(tab.iconTiles().at(11)->objectName(), QStringLiteral("appIcon_button_Void"));
    // Heard by the name shown, never by the identifier.
    EXPECT_EQ(spokenName(tab.iconTiles().at(11)), QStringLiteral("Void"));
}

// A mode picked on the tab restyles its headings at once, in the window as
// a user sees it: never the old mode's colour on the new background.
TEST_F(AppearanceTab, PickingAModeRestylesTheHeadingsAtOnce)
{
    // Uses the whole settings view, as colours can also reach the headings from the widgets around
    // the tab.
    MacSettingsView view(services());
    showActive(&view);
    view.tabs()->setCurrentIndex(1);
    auto* tab = view.findChild<MacAppearanceSettingsTab*>();
    ASSERT_TRUE(tab);
    const QStringList headings{"Appearance", "INTERFACE MODE", "THEME", "APP ICON"};
    // Starting from medium, each entry differs from the one before, so every click is a real
    // change. Light comes twice, reached once from medium at the start and once at the end.
    for (AppearanceMode mode :
         {AppearanceMode::light, AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        for (ModeButton* button : tab->modeButtons())
            if (button->mode() == mode)
                QTest::mouseClick(button, Qt::LeftButton);
        // No theme is stored in this test, so the colours expected are those of stellar.
        const AppearanceColors colors = AppearanceColors::of(AppTheme::stellar, mode);
        for (QLabel* label : tab->findChildren<QLabel*>()) {
            if (!headings.contains(label->text()))
                continue;
            // Read right after the click with no wait in between, so a restyle that came late
            // would show the old colour here.
            const QColor ink = label->palette().color(QPalette::Active, QPalette::WindowText);
            const QColor expected = label->text() == u"Appearance" ? colors.primaryText : colors.mutedText;
            EXPECT_EQ(ink, expected) << rawValue(mode).toStdString() << ": " << label->text().toStdString();
        }
    }
}

TEST_F(AppearanceTab, UnknownStoredTextsMarkNothing)
{
    // The stored form is "void_", so "void" is unknown. An unknown text does not fall back to
    // stellar, unlike a key that is missing.
    settings.set(QStringLiteral("appTheme"), QStringLiteral("void"));
    settings.set(QStringLiteral("appearanceMode"), QString());
    MacAppearanceSettingsTab tab(services());
    showActive(&tab);
    EXPECT_TRUE(markedCards(tab).isEmpty());
    EXPECT_TRUE(markedModes(tab).isEmpty());
}

TEST_F(AppearanceTab, ChoicesAreStoredAndSyncedOnlyWhenTheyChange)
{
    MacAppearanceSettingsTab tab(services());
    showActive(&tab);
    // The marked choices again: the values they already read as.
    tab.modeButtons().at(1)->click();
    tab.themeCards().at(0)->click();
    // Gives the event loop a turn, so that a write started by mistake has a chance to reach the
    // profile before it is found empty.
    QTest::qWait(0);
    EXPECT_TRUE(profile().empty());

    // Position 2 is light and card 11 is void.
    tab.modeButtons().at(2)->click();
    tab.themeCards().at(11)->click();
    EXPECT_EQ(settings.stringValue(QStringLiteral("appearanceMode")), QStringLiteral("light"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("appTheme")), QStringLiteral("void_"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return profile().contains(QStringLiteral("appearanceMode")); }));
    // The setting kept locally as `appTheme` is called `theme` in the profile. Each field gets its
    // own wait, since one may arrive before the other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(profile(), "theme") == QStringLiteral("void_"); }));
    EXPECT_EQ(textOf(profile(), "appearanceMode"), QStringLiteral("light"));
    EXPECT_EQ(markedCards(tab), QStringList{QStringLiteral("themeStudio_button_paletteVoid")});
}

TEST_F(AppearanceTab, IconsKeepTheVariantAndTheVariantKeepsTheIcon)
{
    MacAppearanceSettingsTab tab(services());
    showActive(&tab);
    tab.iconTiles().at(2)->click(); // nova
    tab.variantButton(true)->click();
    tab.variantButton(true)->click(); // no change
    tab.iconTiles().at(4)->click(); // aurora
    // Four clicks give three entries: nova keeps the dark variant, the switch to light keeps nova,
    // the repeated click adds nothing, and aurora keeps light.
    const QList<std::pair<AppTheme, bool>> expected{
        {AppTheme::nova, false}, {AppTheme::nova, true}, {AppTheme::aurora, true}};
    EXPECT_EQ(iconsSet, expected);
    EXPECT_TRUE(tab.iconTiles().at(4)->look().marked);
    EXPECT_FALSE(tab.iconTiles().at(2)->look().marked);
    EXPECT_TRUE(tab.variantButton(true)->isChecked());
}

TEST_F(AppearanceTab, EachShowingReportsAView)
{
    MacAppearanceSettingsTab tab(services());
    showActive(&tab);
    // Hiding and showing the same tab counts as a second view, so the report is tied to showing
    // and not to construction.
    tab.hide();
    tab.show();
    EXPECT_EQ(trackedCount(QStringLiteral("settings_viewed")), 2);
    EXPECT_EQ(tracked.at(0).second.value(QStringLiteral("tab")), QStringLiteral("appearance"));
}

} // namespace
} // namespace mk::test
