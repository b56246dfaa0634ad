/*
 * Turns a changed preference into a small merge for the settings store: the field and a timestamp.
 * The mirrorToProfile overloads share one template, whose watcher calls writeProfileSetting() on a
 * change.
 */
#include "ui/settings/ProfileSettingsWriter.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/settings/SettingsStore.h"
#include "ui/settings/StoredSettingWatcher.h"

namespace mk {

void writeProfileSetting(SettingsStore* store, const Clock& clock, const QString& field, const docdb::Value& value)
{
    if (!store)
        return;
    docdb::Map data;
    data[QStringLiteral("updatedAt")] = docdb::Value(clock.now());
    data[field] = value;
    store->mergeProfileSettings(data, QStringLiteral("Your change to the settings kept with your account"));
}

namespace {

template <class T>
void mirror(QWidget* view, Settings& settings, const SettingKey<T>& key, SettingsStore* store, const Clock* clock)
{
    // The watcher outlives no view; the key is the table's, which outlives both.
    const SettingKey<T>* entry = &key;
    // The store may be null, which writeProfileSetting() tolerates, but the clock is dereferenced
    // unchecked. Settings, store and clock are held by plain reference or pointer and must outlive
    // the watcher.
    new StoredSettingWatcher(view, settings, key.name, SettingValue(key.defaultValue()),
                             [entry, store, clock, &settings](const SettingValue&) {
                                 // Reads the setting again through its typed key, so the document
                                 // receives a bool, integer or string rather than the watcher's
                                 // SettingValue.
                                 writeProfileSetting(store, *clock, entry->profileField,
                                                     docdb::Value(settings.get(*entry)));
                             });
}

} // namespace

// The overloads fix which value types can be mirrored and keep the template private to this
// source.
void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<bool>& key, SettingsStore* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<qint64>& key, SettingsStore* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<QString>& key, SettingsStore* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

} // namespace mk
