#pragma once

#include <QByteArray>
#include <QString>

namespace mk {

// How a stored setting follows the user to other devices.
enum class SettingSync {
    // Kept on this device only.
    LocalOnly,
    // Copied from the user's profile settings document, never written to it.
    FromProfile,
    // Merged into the profile settings document when it changes, and copied
    // back from it.
    WithProfile,
};

// One stored setting: its key, the value it reads as while nothing is
// stored, and whether it is synced. The app's settings are made in one table
// (models/SettingsKeys.h) and every reader and writer takes them from there,
// so a key is spelled, and its default written, once.
template <class T>
struct SettingKey {
    QString name;
    T fallback{};
    SettingSync sync = SettingSync::LocalOnly;
    // The profile settings document's field, for a synced setting.
    QString profileField;
    // Who edits and reads it, for the table's readers.
    QString home;
    // A default the system decides at each read (the locale's clock format);
    // when set it takes the place of fallback.
    T (*computedFallback)() = nullptr;

    T defaultValue() const { return computedFallback ? computedFallback() : fallback; }
    operator const QString&() const { return name; }
};

} // namespace mk
