#pragma once

#include "diagnostics/DiagnosticLog.h"
#include "platform/Settings.h"
#include "ui/shell/ShellStore.h"
#include "session/StandInAccountSession.h"
#include "sharing/StandInShareService.h"

#include <QStringList>

namespace mk::test {

// A store that records the shell's calls in order and publishes what a test
// sets.
class FakeShellStore final : public ShellStore {
public:
    QStringList calls;
    bool loaded = false;
    QList<FriendRequest> pending;

    bool hasLoadedInitialData() const override { return loaded; }
    QList<FriendRequest> pendingFriendRequests() const override { return pending; }
    void startListening() override { calls << QStringLiteral("startListening"); }
    void stopListening() override { calls << QStringLiteral("stopListening"); }
    void checkStreakOnOpen() override { calls << QStringLiteral("checkStreakOnOpen"); }
    void migrateStatsIfNeeded() override { calls << QStringLiteral("migrateStatsIfNeeded"); }
    void cleanupOldItems() override { calls << QStringLiteral("cleanupOldItems"); }
    qint64 taskCount() const override { return 0; }
    qint64 sharedProjectCount() const override { return 0; }

    void setLoaded(bool value)
    {
        loaded = value;
        emit hasLoadedInitialDataChanged(value);
    }
    void setPending(QList<FriendRequest> requests)
    {
        pending = std::move(requests);
        emit pendingFriendRequestsChanged();
    }
};

// An account session whose restore can sign in, with a session or without.
class RecordingAccountSession final : public StandInAccountSession {
public:
    QStringList calls;
    std::optional<CorvaneSessionInfo> session;
    std::function<void()> onRestore;
    bool takesReturn = false;
    QList<QUrl> offeredUrls;

    void applyFirebaseAuthState(const AuthState& state) override
    {
        calls << (QStringLiteral("apply:") + QString::number(int(state.kind)));
        StandInAccountSession::applyFirebaseAuthState(state);
    }
    QCoro::Task<bool> restoreOnLaunch() override
    {
        calls << QStringLiteral("restore");
        if (onRestore)
            onRestore();
        co_return session.has_value();
    }
    std::optional<CorvaneSessionInfo> currentSession() const override { return session; }
    bool resumeAuthReturn(const QUrl& url) override
    {
        offeredUrls << url;
        return takesReturn;
    }
};

class RecordingShareService final : public StandInShareService {
public:
    int lookupEntries = 0;
    QCoro::Task<> storeEmailForLookup() override
    {
        ++lookupEntries;
        co_return;
    }
};

// A private log that writes no file and no system log.
inline std::unique_ptr<DiagnosticLog> quietLog(Settings& settings)
{
    DiagnosticLog::Services s;
    s.settings = &settings;
    s.systemLog = false;
    return std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"), s);
}

inline QStringList logLines(const DiagnosticLog& log)
{
    QStringList out;
    for (const auto& e : log.ringSnapshotNewest(DiagnosticLog::kRingCapacity))
        out << e.level + QLatin1Char('|') + e.category + QLatin1Char('|') + e.msg;
    return out;
}

} // namespace mk::test
