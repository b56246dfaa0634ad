#pragma once

#include "models/FriendRequest.h"

#include <QList>
#include <QObject>

namespace mk {

// What the shell asks of the document store: the listen cycle, the loaded
// flag, the pending friend requests and the once-per-open upkeep. The app
// stands it on the FirestoreService (FirestoreShellStore); tests use a fake.
class ShellStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasLoadedInitialData() const = 0;
    virtual QList<FriendRequest> pendingFriendRequests() const = 0;
    virtual void startListening() = 0;
    virtual void stopListening() = 0;
    virtual void checkStreakOnOpen() = 0;
    virtual void migrateStatsIfNeeded() = 0;
    virtual void cleanupOldItems() = 0;
    virtual qint64 taskCount() const = 0;
    virtual qint64 sharedProjectCount() const = 0;

signals:
    void hasLoadedInitialDataChanged(bool loaded);
    void pendingFriendRequestsChanged();
};

} // namespace mk
