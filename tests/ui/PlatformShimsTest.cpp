#include "platform/Settings.h"
#include "ui/shell/MacAppIcon.h"
#include "ui/shell/PlatformShims.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace mk;

TEST(PlatformShims, SetAlternateIconNameCompletesAtOnceWithoutErrorForEveryName)
{
    Settings settings;
    UIApplication app(settings);
    struct Case {
        std::optional<QString> name;
        std::optional<QString> readBack;
    };
    // The fourth case follows a named icon, so reading back nothing shows that the earlier name
    // was cleared.
    const Case cases[] = {
        {"AppIconNebulaLight", "AppIconNebulaLight"},
        {"AppIconStellarLight", "AppIconStellarLight"},
        {"AppIconNebula", "AppIconNebula"},
        {"AppIconStellar", std::nullopt}, // the app's own icon has no name
        {"appiconnebula", std::nullopt}, // wrong case resets
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // No events run between the call and the checks, so a count of 1 means the completion ran
        // before the call returned. The error starts as "unset", so only the completion can have
        // emptied it.
        int calls = 0;
        std::optional<QString> error = "unset";
        app.setAlternateIconName(c.name, [&](const std::optional<QString>& e) {
            ++calls;
            error = e;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(app.alternateIconName(), c.readBack) << c.name.value_or("(none)").toStdString();
    }
    // The last case cleared the name, which must leave no entry behind in the settings.
    EXPECT_FALSE(settings.contains("macAppIconTheme"));
    EXPECT_TRUE(MacAppIcon::showsBundledIcon());
    app.setAlternateIconName("AppIconMars"); // no completion is fine
    EXPECT_EQ(app.alternateIconName(), "AppIconMars");
    app.setAlternateIconName(std::nullopt);
}

TEST(PlatformShims, NoOpNamesAndTitleModeLeaveThingsUnchanged)
{
    EXPECT_EQ(UIResponder::keyboardWillShowNotification(), "marrowick.mac.noop.keyboardWillShow");
    EXPECT_EQ(UIResponder::keyboardWillHideNotification(), "marrowick.mac.noop.keyboardWillHide");
    // Equal addresses show that each call returns the same string object, not a new one.
    EXPECT_EQ(&UIResponder::keyboardWillShowNotification(), &UIResponder::keyboardWillShowNotification());
    QWidget view;
    view.resize(120, 80);
    for (auto mode : {NavigationBarTitleDisplayModeShim::automatic, NavigationBarTitleDisplayModeShim::inlineTitle,
                      NavigationBarTitleDisplayModeShim::large})
        EXPECT_EQ(navigationBarTitleDisplayMode(&view, mode), &view);
    EXPECT_EQ(view.size(), QSize(120, 80));
    [[maybe_unused]] UIDevice::Current device;
}

} // namespace
