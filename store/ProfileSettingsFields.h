#pragma once

#include <QString>

namespace mk::profileSettingsFields {

// The fields of the user's synced settings document, which this device
// writes and mirrors into the stored preferences (settingsKeys). Their names are the
// document's own, not always the local keys'.
inline const QString smartInputEnabled = QStringLiteral("smartInputEnabled");
inline const QString theme = QStringLiteral("theme");
inline const QString appearanceMode = QStringLiteral("appearanceMode");
// Written by older versions in place of appearanceMode.
inline const QString darkMode = QStringLiteral("darkMode");
inline const QString autoRollOverdue = QStringLiteral("autoRollOverdue");
inline const QString upcomingDays = QStringLiteral("upcomingDays");

} // namespace mk::profileSettingsFields
