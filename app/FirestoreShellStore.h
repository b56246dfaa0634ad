/*
 * Lets the shell work against the ShellStore interface while one FirestoreService does the work
 * behind it. Changes reach the shell through the signals inherited from ShellStore.
 */
#pragma once

#include "ui/shell/ShellStore.h"

namespace mk {

class FirestoreService;

// The shell's view of the one FirestoreService of the process.
class FirestoreShellStore final : public ShellStore {
    Q_OBJECT
public:
    explicit FirestoreShellStore(FirestoreService& store, QObject* parent = nullptr);

    bool hasLoadedInitialData() const override;
    QList<FriendRequest> pendingFriendRequests() const override;
    void startListening() override;
    void stopListening() override;
    void checkStreakOnOpen() override;
    void migrateStatsIfNeeded() override;
    void cleanupOldItems() override;
    qint64 taskCount() const override;
    qint64 sharedProjectCount() const override;

private:
    // Held by reference and not owned: the service must outlive this object.
    FirestoreService& m_store;
};

} // namespace mk
