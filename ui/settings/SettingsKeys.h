/*
 * Holds the names under which settings are stored, and builds the digest names from a slot number,
 * so that code reading a setting and code writing it use the same spelling.
 */
#pragma once

#include <QString>

namespace mk::settingsKeys {

// The stored settings the settings window edits, with the defaults every
// binding of them declares.
inline const QString use24HourTime = QStringLiteral("use24HourTime");
inline const QString smartInputEnabled = QStringLiteral("smartInputEnabled");
inline const QString upcomingDays = QStringLiteral("upcomingDays");
inline const QString showInboxToast = QStringLiteral("showInboxToast");
inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");
inline const QString appTheme = QStringLiteral("appTheme");
inline const QString appearanceMode = QStringLiteral("appearanceMode");
// The stored name differs from the constant's here. The string is what finds a saved value, so
// changing it would lose the user's choice, while renaming the constant would not.
inline const QString appIconTheme = QStringLiteral("macAppIconTheme");
inline const QString appIconLight = QStringLiteral("macAppIconLight");
inline const QString diagnosticsEnabled = QStringLiteral("corvane.diagnosticsEnabled");
inline const QString verboseDiagnosticsEnabled = QStringLiteral("corvane.marrowick.verboseDiagnosticsEnabled");
inline const QString hasSeenExplainer = QStringLiteral("hasSeenTodayTaskVisibilityExplainer");
inline const QString hasSeenOnboarding = QStringLiteral("hasSeenOnboarding");

inline constexpr int kDefaultUpcomingDays = 14;

// The three daily digests, slot 1 to 3.
inline constexpr int kDigestSlots = 3;
// Slot 2 gives "dailyDigest2Enabled". The slot is not checked against kDigestSlots, here or in the
// two functions below.
inline QString digestEnabled(int slot)
{
    return QStringLiteral("dailyDigest%1Enabled").arg(slot);
}
inline QString digestHour(int slot)
{
    return QStringLiteral("dailyDigest%1Hour").arg(slot);
}
inline QString digestMinute(int slot)
{
    return QStringLiteral("dailyDigest%1Minute").arg(slot);
}
inline int defaultDigestHour(int slot)
{
    // Slot 1 gives 8 and slot 2 gives 12; any other number, 3 included, gives 17.
    return slot == 1 ? 8 : slot == 2 ? 12 : 17;
}

} // namespace mk::settingsKeys
