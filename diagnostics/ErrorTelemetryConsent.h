#pragma once

#include "models/SettingsKeys.h"
#include <QString>

namespace mk {

class Settings;

// Whether anonymous error reports may be gathered: the user's explicit
// choice when there is one; otherwise on, except where the region probe
// placed the device in the EU. Everything lives in the settings store, so
// every thread and every launch gets the same answer.
class ErrorTelemetryConsent {
public:
    ErrorTelemetryConsent() = delete;

    struct Keys {
        static inline const SettingKey<bool>& enabled = settingsKeys::errorTelemetryEnabled;
        static inline const SettingKey<bool>& optOutShown = settingsKeys::errorTelemetryOptOutShown;
        static inline const SettingKey<bool>& euOptInShown = settingsKeys::errorTelemetryEUOptInShown;
        static inline const SettingKey<bool>& resolvedIsEU = settingsKeys::errorTelemetryEURegion;
    };

    static inline const QString optOutNoteTitle = QStringLiteral("Before you turn this off");
    static inline const QString optOutNoteBodyTemplate = QStringLiteral(
        "These reports are fully anonymous and help us make [AppName] better for everyone — at no cost to you.");
    static inline const QString optOutNotePrimaryLabel = QStringLiteral("Keep sending reports");
    static inline const QString optOutNoteSecondaryLabel = QStringLiteral("Turn off anyway");
    static inline const QString euOptInTitle = QStringLiteral("Help improve this app?");
    static inline const QString euOptInBodyTemplate = QStringLiteral(
        "Anonymous error reports help us fix issues faster. No personal data — just crash signals.");
    static inline const QString euOptInEnableLabel = QStringLiteral("Enable");
    static inline const QString euOptInNotNowLabel = QStringLiteral("Not now");

    static bool isEnabled(const Settings& settings);
    static void setEnabled(bool enabled, Settings& settings);
    static bool shouldShowOptOutNote(const Settings& settings);
    static void markOptOutNoteShown(Settings& settings);
    static bool shouldShowEUOptIn(const Settings& settings);
    static void markEUOptInShown(Settings& settings);
};

} // namespace mk
