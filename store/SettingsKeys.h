#pragma once

#include <QString>

namespace mk::settingsKeys {

// The stored preferences that the settings window edits and the rest of the
// app reads, with the defaults every binding of them declares. Kept below the
// screens so the store's services name them the same way.
inline const QString use24HourTime = QStringLiteral("use24HourTime");
inline const QString smartInputEnabled = QStringLiteral("smartInputEnabled");
inline const QString upcomingDays = QStringLiteral("upcomingDays");
inline const QString showInboxToast = QStringLiteral("showInboxToast");
inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");
// Raw value of the window theme and of the appearance mode.
inline const QString appTheme = QStringLiteral("appTheme");
inline const QString appearanceMode = QStringLiteral("appearanceMode");
// The app icon's theme (raw value) and whether it uses its light variant;
// independent of the window theme.
inline const QString appIconTheme = QStringLiteral("macAppIconTheme");
inline const QString appIconLight = QStringLiteral("macAppIconLight");
inline const QString verboseDiagnosticsEnabled = QStringLiteral("corvane.marrowick.verboseDiagnosticsEnabled");
inline const QString hasSeenExplainer = QStringLiteral("hasSeenTodayTaskVisibilityExplainer");
inline const QString hasSeenOnboarding = QStringLiteral("hasSeenOnboarding");
inline const QString autoRollOverdue = QStringLiteral("autoRollOverdue");

inline constexpr int kDefaultUpcomingDays = 14;
// What an absent window theme or app icon theme, and an absent appearance
// mode, read as.
inline const QString kDefaultTheme = QStringLiteral("stellar");
inline const QString kDefaultAppearanceMode = QStringLiteral("medium");

// The three daily digests, slot 1 to 3; every key of a slot starts with
// digestPrefix.
inline constexpr int kDigestSlots = 3;
inline const QString digestPrefix = QStringLiteral("dailyDigest");
inline QString digestKey(int slot, QLatin1StringView field)
{
    return digestPrefix + QString::number(slot) + field;
}
inline QString digestEnabled(int slot)
{
    return digestKey(slot, QLatin1StringView("Enabled"));
}
inline QString digestHour(int slot)
{
    return digestKey(slot, QLatin1StringView("Hour"));
}
inline QString digestMinute(int slot)
{
    return digestKey(slot, QLatin1StringView("Minute"));
}
inline int defaultDigestHour(int slot)
{
    return slot == 1 ? 8 : slot == 2 ? 12 : 17;
}

} // namespace mk::settingsKeys
