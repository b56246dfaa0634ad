#pragma once

#include "platform/SettingKey.h"

#include <QList>
#include <QString>
#include <variant>

namespace mk::settingsKeys {

// The table of the app's stored settings: every key the app reads or writes
// in the user-defaults store, with its type, the value it reads as while
// nothing is stored, whether it follows the user to other devices and who
// owns it. Kept below every layer that reads a setting.
//
// Invariant: a key is spelled and its default written only here; a reader
// takes both from its entry (Settings::get), and the profile settings mirror
// and its writers take the synced ones' document fields from here too.
// Kept by SettingsKeysTest, which scans the shipped sources for a key text
// or a fallback read outside this table.

using BoolKey = SettingKey<bool>;
using IntKey = SettingKey<qint64>;
using DoubleKey = SettingKey<double>;
using TextKey = SettingKey<QString>;
using DataKey = SettingKey<QByteArray>;

// The settings window's preferences.
extern const BoolKey use24HourTime;
extern const BoolKey smartInputEnabled;
extern const IntKey upcomingDays;
extern const BoolKey showInboxToast;
extern const BoolKey notificationsEnabled;
// Raw value of the window theme and of the appearance mode.
extern const TextKey appTheme;
extern const TextKey appearanceMode;
// The app icon's theme (raw value) and whether it uses its light variant;
// independent of the window theme.
extern const TextKey appIconTheme;
extern const BoolKey appIconLight;
extern const BoolKey updatesBetaEnabled;
extern const BoolKey diagnosticsEnabled;
extern const BoolKey verboseDiagnosticsEnabled;
// Read only when stored: with nothing stored the consent follows the region.
extern const BoolKey errorTelemetryEnabled;
extern const BoolKey errorTelemetryOptOutShown;
extern const BoolKey errorTelemetryEUOptInShown;
extern const BoolKey errorTelemetryEURegion;

// Copied from the profile settings document; no control edits it.
extern const BoolKey autoRollOverdue;
// The profile settings document's older form of the appearance mode, read
// only when its "appearanceMode" is missing: true is dark, false light.
extern const QString profileDarkModeField;
extern const BoolKey hasSeenExplainer;
extern const BoolKey hasSeenOnboarding;

// The Today screen's view choices.
extern const BoolKey todayIncludeUpcoming;
extern const BoolKey inboxShowNoDueDate;
extern const TextKey todaySortMode;
extern const TextKey todayPriorityFilter;
extern const TextKey todayProjectFilter;
// What the project filters of Today and All Tasks hold for "every project".
extern const QString allProjects;

// All Tasks' view choices.
extern const TextKey allTasksSearchQuery;
extern const TextKey allTasksSortMode;
extern const TextKey allTasksPriorityFilter;
extern const TextKey allTasksProjectFilter;
extern const TextKey allTasksStatusFilter;
extern const TextKey allTasksGroupMode;

extern const BoolKey calendarShowCompleted;
extern const BoolKey projectShowNoDate;
extern const DataKey hiddenStarterTemplateIds;
extern const TextKey starterTemplateGroupName;

// The quick-add bar.
extern const BoolKey widgetAddTaskRequested;
extern const TextKey todayInputDraft;
extern const TextKey allTasksInputDraft;
// The draft of one project's input bar.
TextKey projectInputDraft(const QString& projectId);

// Kept by the services below the screens.
extern const BoolKey analyticsOptOut;
extern const TextKey analyticsDistinctId;
extern const TextKey installFirstOpenedAt;
extern const DoubleKey verboseDiagnosticsEnabledAt;
extern const TextKey diagnosticThrottle;
extern const TextKey pendingConsentConfirm;
extern const TextKey lastKnownVersion;
// The loopback port local mode's sign-in pages were last served on, taken
// again while free so that a browser's "always allow" for them holds.
extern const IntKey localSignInPort;

// The three daily digests, slot 1 to 3.
inline constexpr int kDigestSlots = 3;
const BoolKey& digestEnabled(int slot);
const IntKey& digestHour(int slot);
const IntKey& digestMinute(int slot);
bool isDigestKey(const QString& key);

// Every entry above, in the order written, the digests' nine among them
// (a project's draft as its key's prefix).
using AnyKey = std::variant<const BoolKey*, const IntKey*, const DoubleKey*, const TextKey*, const DataKey*>;
const QList<AnyKey>& all();
QString nameOf(const AnyKey& key);

} // namespace mk::settingsKeys
