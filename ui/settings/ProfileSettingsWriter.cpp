#include "ui/settings/ProfileSettingsWriter.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/FirestoreService.h"
#include "ui/settings/StoredSettingWatcher.h"

namespace mk {

void writeProfileSetting(FirestoreService* store, const Clock& clock, const QString& field, const docdb::Value& value)
{
    if (!store)
        return;
    const auto doc = store->paths().profileSettings();
    if (!doc)
        return;
    docdb::Map data;
    data[QStringLiteral("updatedAt")] = docdb::Value(clock.now());
    data[field] = value;
    // Kept on this machine either way; the user hears when the database
    // refused the copy that follows the account.
    doc->set(data, docdb::SetOptions::merge(),
             store->whenNotKept(QStringLiteral("Your change to the settings kept with your account"), QString()));
}

namespace {

template <class T>
void mirror(QWidget* view, Settings& settings, const SettingKey<T>& key, FirestoreService* store, const Clock* clock)
{
    // The watcher outlives no view; the key is the table's, which outlives both.
    const SettingKey<T>* entry = &key;
    new StoredSettingWatcher(view, settings, key.name, SettingValue(key.defaultValue()),
                             [entry, store, clock, &settings](const SettingValue&) {
                                 writeProfileSetting(store, *clock, entry->profileField,
                                                     docdb::Value(settings.get(*entry)));
                             });
}

} // namespace

void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<bool>& key, FirestoreService* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<qint64>& key, FirestoreService* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

void mirrorToProfile(QWidget* view, Settings& settings, const SettingKey<QString>& key, FirestoreService* store,
                     const Clock* clock)
{
    mirror(view, settings, key, store, clock);
}

} // namespace mk
