/*
 * Defines settings as constant key objects, each holding a stored name, a fallback, a sync mode, a
 * profile field and a note of where it is used. local() builds a LocalOnly key, and synced() turns
 * such a key into one tied to a profile field. all() gathers pointers to the keys in one table,
 * and nameOf() reads a name from an entry whatever its value type. Digest keys sit in arrays
 * reached by a slot number counted from 1, and draft keys for projects are made on demand from a
 * prefix.
 */
#include "models/SettingsKeys.h"

#include "models/DateFormatting.h"

#include <algorithm>

namespace mk::settingsKeys {

namespace {

using S = SettingSync;

// These two strings stand above the keys because objects in a file are initialised from top to
// bottom; a key defined earlier could copy a string that is not built yet.
const QString kStellar = QStringLiteral("stellar");
const QString kDefaultSort = QStringLiteral("Default");

// A plain string literal as fallback would land here, since a pointer converts to bool before it
// converts to QString. Text fallbacks must therefore be passed as QString.
BoolKey local(const char* key, bool fallback, const char* home)
{
    return {QString::fromLatin1(key), fallback, S::LocalOnly, {}, QString::fromLatin1(home)};
}
IntKey local(const char* key, qint64 fallback, const char* home)
{
    return {QString::fromLatin1(key), fallback, S::LocalOnly, {}, QString::fromLatin1(home)};
}
// Takes literals such as 14. Without this overload an int would fit bool and qint64 equally well
// and the call would not compile.
IntKey local(const char* key, int fallback, const char* home)
{
    return local(key, qint64(fallback), home);
}
TextKey local(const char* key, const QString& fallback, const char* home)
{
    return {QString::fromLatin1(key), fallback, S::LocalOnly, {}, QString::fromLatin1(home)};
}
template <class T>
SettingKey<T> synced(SettingKey<T> key, SettingSync sync, const char* field)
{
    // The key was passed by value, so only this copy changes; its name, fallback and home stay as
    // local() set them.
    key.sync = sync;
    key.profileField = QString::fromLatin1(field);
    return key;
}

} // namespace

// Written out in full because local() has no parameter for the last member, the function that asks
// the locale.
const BoolKey use24HourTime{QStringLiteral("use24HourTime"),
                            false,
                            S::LocalOnly,
                            {},
                            QStringLiteral("General tab; task rows and time fields"),
                            &DateFormatting::localePrefers24Hour};
const BoolKey smartInputEnabled = synced(local("smartInputEnabled", true, "General tab; input bar, quick add"),
                                         S::WithProfile, "smartInputEnabled");
const IntKey upcomingDays = synced(local("upcomingDays", 14, "General tab; Today screen"), S::WithProfile,
                                   "upcomingDays");
const BoolKey showInboxToast = local("showInboxToast", true, "General tab; input bar");
const BoolKey notificationsEnabled = local("notificationsEnabled", false,
                                           "Notifications section, Account tab; NotificationService, task editor");
// The local name and the profile field differ here: "appTheme" on this side, "theme" in the
// profile.
const TextKey appTheme = synced(local("appTheme", kStellar, "Appearance tab; root view, application"), S::WithProfile,
                                "theme");
const TextKey appearanceMode = synced(
    local("appearanceMode", QStringLiteral("medium"), "Appearance tab; root view, application"), S::WithProfile,
    "appearanceMode");
// The stored name is "macAppIconTheme", not the constant's name; changing the string would drop
// the choice already saved.
const TextKey appIconTheme = local("macAppIconTheme", kStellar, "Appearance tab; MacAppIcon");
const BoolKey appIconLight = local("macAppIconLight", false, "Appearance tab; MacAppIcon");
const BoolKey updatesBetaEnabled = local("marrowick.updates.betaEnabled", false, "Updates tab; UpdaterService");
const BoolKey diagnosticsEnabled = local("corvane.diagnosticsEnabled", true,
                                         "Help and diagnostics tab; DiagnosticUploader");
const BoolKey verboseDiagnosticsEnabled = local("corvane.marrowick.verboseDiagnosticsEnabled", false,
                                                "Help and diagnostics tab");
const BoolKey errorTelemetryEnabled = local("corvane.error_telemetry_enabled", true,
                                            "Help and diagnostics tab; ErrorTelemetryConsent");
const BoolKey errorTelemetryOptOutShown = local("corvane.error_telemetry_opt_out_shown", false,
                                                "Help and diagnostics tab; ErrorTelemetryConsent");
const BoolKey errorTelemetryEUOptInShown = local("corvane.error_telemetry_eu_optin_shown", false,
                                                 "Help and diagnostics tab; ErrorTelemetryConsent");
const BoolKey errorTelemetryEURegion = local("corvane.error_telemetry_eu_region", false, "GeoProbeClient");

// The one key marked FromProfile; the other synced keys use WithProfile.
const BoolKey autoRollOverdue = synced(local("autoRollOverdue", false, "the profile settings mirror"), S::FromProfile,
                                       "autoRollOverdue");
// Only a profile field name, with no key object behind it, so all() does not list it.
const QString profileDarkModeField = QStringLiteral("darkMode");
const BoolKey hasSeenExplainer = local("hasSeenTodayTaskVisibilityExplainer", false,
                                       "Today screen; removed by the account deletion");
const BoolKey hasSeenOnboarding = local("hasSeenOnboarding", false, "removed by the account deletion");

// Fallback of both project filters, and so defined before them. It is a visible marker, where the
// priority filters start from an empty string.
const QString allProjects = QStringLiteral("__none__");
const BoolKey todayIncludeUpcoming = local("todayIncludeUpcoming", false, "Today screen");
const BoolKey inboxShowNoDueDate = local("inboxShowNoDueDate", true, "Today screen");
const TextKey todaySortMode = local("todaySortMode", kDefaultSort, "Today screen");
const TextKey todayPriorityFilter = local("todayPriorityFilter", QString(), "Today screen, task editor");
const TextKey todayProjectFilter = local("todayProjectFilter", allProjects, "Today screen, task editor");

const TextKey allTasksSearchQuery = local("allTasksSearchQuery", QString(), "All Tasks");
const TextKey allTasksSortMode = local("allTasksSortMode", kDefaultSort, "All Tasks");
const TextKey allTasksPriorityFilter = local("allTasksPriorityFilter", QString(), "All Tasks");
const TextKey allTasksProjectFilter = local("allTasksProjectFilter", allProjects, "All Tasks");
const TextKey allTasksStatusFilter = local("allTasksStatusFilter", QString(), "All Tasks");
const TextKey allTasksGroupMode = local("allTasksGroupMode", QStringLiteral("flat"), "All Tasks");

const BoolKey calendarShowCompleted = local("calendarShowCompleted", true, "Calendar");
// Stored as "inboxShowNoDate" although it serves the project screen. It is easy to confuse with
// "inboxShowNoDueDate", which is a separate setting.
const BoolKey projectShowNoDate = local("inboxShowNoDate", true, "project screen");
// Spelled out because local() has no overload for byte arrays.
const DataKey hiddenStarterTemplateIds{
    QStringLiteral("hiddenStarterTemplateIds"), QByteArray(), S::LocalOnly, {}, QStringLiteral("Templates tab")};
const TextKey starterTemplateGroupName = local("starterTemplateGroupName", QStringLiteral("Starter Templates"),
                                               "Templates tab");

const BoolKey widgetAddTaskRequested = local("widgetAddTaskRequested", false, "input bar");
const TextKey todayInputDraft = local("todayInputDraft", QString(), "Today screen's input bar");
const TextKey allTasksInputDraft = local("allTasksInputDraft", QString(), "All Tasks' input bar");

namespace {
// Never a complete name for a project's draft: projectInputDraft adds the project id. all() lists
// this prefix alone, so comparing a full draft name with the table's names finds no match.
const TextKey projectInputDraftPrefix = local("projectInputDraft:", QString(), "a project screen's input bar");
} // namespace

TextKey projectInputDraft(const QString& projectId)
{
    // Works on a copy, so the shared prefix stays unchanged for the next project.
    TextKey key = projectInputDraftPrefix;
    // For a project id "p1" the name becomes "projectInputDraft:p1". An empty id would give the
    // bare prefix.
    key.name += projectId;
    return key;
}

const BoolKey analyticsOptOut = local("analyticsOptOut", false, "Analytics");
const TextKey analyticsDistinctId = local("marrowick.analyticsDistinctID", QString(), "Analytics");
const TextKey installFirstOpenedAt = local("marrowick.install_first_opened_at", QString(), "Analytics");
// Spelled out because local() has no overload for doubles.
const DoubleKey verboseDiagnosticsEnabledAt{QStringLiteral("corvane.marrowick.verboseDiagnosticsEnabledAt"),
                                            0.0,
                                            S::LocalOnly,
                                            {},
                                            QStringLiteral("DiagnosticLog")};
const TextKey diagnosticThrottle = local("corvane.diagnostic_throttle", QString(), "DiagnosticUploader");
const TextKey pendingConsentConfirm = local("marrowick.pendingConsentConfirmCaId", QString(), "ConsentService");
const TextKey lastKnownVersion = local("marrowick.lastKnownVersion", QString(), "UpdaterService");
const IntKey localSignInPort = local("marrowick.localSignInPort", 0, "local mode's identity server");

namespace {

// Registered at launch with the same values, so they read the same before.
const BoolKey kDigestEnabled[kDigestSlots] = {
    local("dailyDigest1Enabled", true, "Notifications section; NotificationService"),
    local("dailyDigest2Enabled", true, "Notifications section; NotificationService"),
    local("dailyDigest3Enabled", true, "Notifications section; NotificationService"),
};
// With the minutes below, the fallbacks give digests at 8:00, 12:00 and 17:00. The three arrays
// share one index, so a further slot needs a row in each of them.
const IntKey kDigestHour[kDigestSlots] = {
    local("dailyDigest1Hour", 8, "Notifications section; NotificationService"),
    local("dailyDigest2Hour", 12, "Notifications section; NotificationService"),
    local("dailyDigest3Hour", 17, "Notifications section; NotificationService"),
};
const IntKey kDigestMinute[kDigestSlots] = {
    local("dailyDigest1Minute", 0, "Notifications section; NotificationService"),
    local("dailyDigest2Minute", 0, "Notifications section; NotificationService"),
    local("dailyDigest3Minute", 0, "Notifications section; NotificationService"),
};

int slotIndex(int slot)
{
    // Turns a slot counted from 1 into an array index and pulls stray numbers into range: with
    // three slots, 1 gives 0, 3 gives 2, 0 gives 0 and 9 gives 2.
    return std::clamp(slot, 1, kDigestSlots) - 1;
}

} // namespace

// The reference points into a constant array and stays valid while the program runs. An
// out-of-range slot yields the nearest slot's key, not an error.
const BoolKey& digestEnabled(int slot)
{
    return kDigestEnabled[slotIndex(slot)];
}
const IntKey& digestHour(int slot)
{
    return kDigestHour[slotIndex(slot)];
}
const IntKey& digestMinute(int slot)
{
    return kDigestMinute[slotIndex(slot)];
}

bool isDigestKey(const QString& key)
{
    // Compares against the names in the arrays, so a renamed digest key is still recognised. The
    // match is exact; a name that merely starts like one does not count.
    for (int slot = 1; slot <= kDigestSlots; ++slot)
        if (key == digestEnabled(slot).name || key == digestHour(slot).name || key == digestMinute(slot).name)
            return true;
    return false;
}

const QList<AnyKey>& all()
{
    // Built on the first call and then shared. It holds addresses of the keys, not copies, so a
    // key must outlive the table. A new key has to be added here by hand.
    static const QList<AnyKey> table = [] {
        QList<AnyKey> t{
            &use24HourTime,
            // The synced ones in the order the profile settings mirror
            // copies them.
            &smartInputEnabled,
            &appTheme,
            &appearanceMode,
            &autoRollOverdue,
            &upcomingDays,
            &showInboxToast,
            &notificationsEnabled,
            &appIconTheme,
            &appIconLight,
            &updatesBetaEnabled,
            &diagnosticsEnabled,
            &verboseDiagnosticsEnabled,
            &errorTelemetryEnabled,
            &errorTelemetryOptOutShown,
            &errorTelemetryEUOptInShown,
            &errorTelemetryEURegion,
            &hasSeenExplainer,
            &hasSeenOnboarding,
            &todayIncludeUpcoming,
            &inboxShowNoDueDate,
            &todaySortMode,
            &todayPriorityFilter,
            &todayProjectFilter,
            &allTasksSearchQuery,
            &allTasksSortMode,
            &allTasksPriorityFilter,
            &allTasksProjectFilter,
            &allTasksStatusFilter,
            &allTasksGroupMode,
            &calendarShowCompleted,
            &projectShowNoDate,
            &hiddenStarterTemplateIds,
            &starterTemplateGroupName,
            &widgetAddTaskRequested,
            &todayInputDraft,
            &allTasksInputDraft,
            &projectInputDraftPrefix,
            &analyticsOptOut,
            &analyticsDistinctId,
            &installFirstOpenedAt,
            &verboseDiagnosticsEnabledAt,
            &diagnosticThrottle,
            &pendingConsentConfirm,
            &lastKnownVersion,
            &localSignInPort,
        };
        // Reads the arrays directly, so the count starts at 0 here. Each slot adds its enabled,
        // hour and minute keys in turn, after the keys listed above.
        for (int slot = 0; slot < kDigestSlots; ++slot)
            t << &kDigestEnabled[slot] << &kDigestHour[slot] << &kDigestMinute[slot];
        return t;
    }();
    return table;
}

QString nameOf(const AnyKey& key)
{
    // The generic lambda fits each pointer type in the variant because the key types share a name
    // member. The pointer must not be null; the name is returned as a copy.
    return std::visit([](const auto* k) { return k->name; }, key);
}

} // namespace mk::settingsKeys
