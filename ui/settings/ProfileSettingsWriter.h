#pragma once

#include "cloud/docdb/Value.h"
#include "platform/SettingKey.h"

#include <QString>

class QWidget;

namespace mk {

class Clock;
class SettingsStore;
class Settings;

// Merges one preference and "updatedAt" (this device's clock) into the
// user's profile settings document, so it follows the user to other devices.
// The write is started and not awaited: while offline the client keeps it
// queued, and a failure leaves the local setting as the user chose it. With
// no store or nobody signed in nothing is written.
void writeProfileSetting(SettingsStore* store, const Clock& clock, const QString& field, const docdb::Value& value);

// While `view` is on screen, merges each change of a synced setting into its
// profile settings field (the table's), whoever made the change.
void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<bool>& key, SettingsStore* store,
                     const Clock* clock);
void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<qint64>& key, SettingsStore* store,
                     const Clock* clock);
void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<QString>& key, SettingsStore* store,
                     const Clock* clock);

} // namespace mk
