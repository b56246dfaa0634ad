/*
 * Maps the sign-in state and the stored theme strings to what the main window shows, through
 * functions that keep no state.
 */
#include "ui/shell/RootViewModel.h"

namespace mk {

RootChoice chooseRootScreen(AuthState::Kind auth, bool needsConsentConfirm)
{
    // There is no default case, so the compiler can warn when a new kind lacks one; unhandled, it
    // would reach the signed-in screens below.
    switch (auth) {
    case AuthState::Kind::unknown: return {RootScreen::splash, std::nullopt};
    case AuthState::Kind::signedOut: return {RootScreen::signIn, WindowSizePhase::signIn};
    case AuthState::Kind::signedIn: break;
    }
    if (needsConsentConfirm)
        return {RootScreen::consent, WindowSizePhase::signIn};
    return {RootScreen::sidebar, WindowSizePhase::app};
}

AppTheme rootTheme(const QString& storedTheme)
{
    return themeOrStellar(storedTheme);
}

AppearanceMode rootAppearanceMode(const QString& storedMode)
{
    return appearanceModeFromRawValue(storedMode).value_or(AppearanceMode::dark);
}

ColorScheme rootColorScheme(const QString& storedMode)
{
    return storedMode == QLatin1String("light") ? ColorScheme::light : ColorScheme::dark;
}

} // namespace mk
