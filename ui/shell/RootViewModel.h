#pragma once

#include "session/AuthState.h"
#include "ui/components/WindowSizer.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QString>
#include <optional>

namespace mk {

enum class RootScreen { splash, signIn, consent, sidebar };
enum class ColorScheme { light, dark };

// Which screen fills the main window, and the window size it asks for (none
// for the splash, which leaves the window as it is).
struct RootChoice {
    RootScreen screen;
    std::optional<WindowSizePhase> sizerPhase;
    friend bool operator==(const RootChoice&, const RootChoice&) = default;
};

// The consent flag is read only when signed in.
RootChoice chooseRootScreen(AuthState::Kind auth, bool needsConsentConfirm);

// The stored theme, exact match, else stellar.
AppTheme rootTheme(const QString& storedTheme);
// The stored mode, exact match, else dark (not the setting's default medium).
AppearanceMode rootAppearanceMode(const QString& storedMode);
// Light only for exactly "light"; medium draws on the dark scheme.
ColorScheme rootColorScheme(const QString& storedMode);

} // namespace mk
