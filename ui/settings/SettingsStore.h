#pragma once

#include "cloud/docdb/Value.h"
#include "models/MKTask.h"

#include <QList>
#include <QString>

namespace mk {

class FirestoreService;
class NotificationService;
struct StoreParts;

// What the settings window needs of the document store: the listen cycle
// the Account tab pauses around a sign-out or an account's deletion, the
// tasks whose reminders the Notifications section schedules, the
// notification service the store schedules through, and the merge of a
// synced preference into the user's profile settings. The app stands it on
// the store's parts (FirestoreSettingsStore); a change to any other store
// operation recompiles none of the settings screens.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual bool hasLoadedInitialData() const = 0;
    virtual void startListening() = 0;
    virtual void stopListening() = 0;
    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    virtual NotificationService& notificationService() const = 0;
    // Merges `fields` into the signed-in user's profile settings document
    // without awaiting it; when the database refuses the write the user hears
    // that `what` was not saved. Nobody signed in: nothing is written.
    virtual void mergeProfileSettings(const docdb::Map& fields, const QString& what) = 0;
};

// The settings screens' view of the app's store.
class FirestoreSettingsStore final : public SettingsStore {
public:
    explicit FirestoreSettingsStore(FirestoreService& store);

    bool hasLoadedInitialData() const override;
    void startListening() override;
    void stopListening() override;
    QList<MKTask> allTasksIncludingShared() const override;
    NotificationService& notificationService() const override;
    void mergeProfileSettings(const docdb::Map& fields, const QString& what) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
