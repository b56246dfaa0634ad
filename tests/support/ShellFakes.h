#pragma once

#include "diagnostics/DiagnosticLog.h"
#include "platform/Settings.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ShareService.h"
#include "testkit/platform/FakeHttpClient.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/shell/ShellStore.h"

#include <QStringList>

namespace mk::test {

// A store that records the shell's calls in order and publishes what a test
// sets.
class FakeShellStore final : public ShellStore {
public:
    // Holds the names of the methods that act; the getters leave no entry, so reading the store
    // does not disturb an expected list.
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

    // The field changes before the signal goes out, so a slot that asks hasLoadedInitialData()
    // gets the new value. The signal is sent even when the value is the same as before.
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

// What an account session needs that the shell tests never use: nothing of
// it is reached while the fake's overrides answer.
inline CorvaneAccountSession::Services inertSessionServices()
{
    // The session is handed addresses, so these objects have to outlive it. One set is made on the
    // first call and shared by all later ones, so state left in it carries over from test to test.
    struct Parts {
        FakeHttpClient http;
        MemorySecureStorage storage;
        RecordingDesktop desktop;
        Settings settings;
    };
    static auto* parts = new Parts; // lives for the test program
    CorvaneAccountSession::Services s;
    s.endpoints = SessionEndpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9")));
    s.http = &parts->http;
    s.secureStorage = &parts->storage;
    s.desktop = &parts->desktop;
    s.settings = &parts->settings;
    s.installID = QStringLiteral("00000000-0000-4000-8000-000000000000");
    return s;
}

// An account session whose restore can sign in, with a session or without.
class RecordingAccountSession final : public CorvaneAccountSession {
public:
    RecordingAccountSession() : CorvaneAccountSession(inertSessionServices()) {}

    QStringList calls;
    std::optional<CorvaneSessionInfo> session;
    // Runs after "restore" is noted and before `session` is looked at, so it can set or clear the
    // session and so decide what restoreOnLaunch() answers. It may be left empty.
    std::function<void()> onRestore;
    bool takesReturn = false;
    QList<QUrl> offeredUrls;

    void applyFirebaseAuthState(const AuthState& state) override
    {
        // The entry carries the kind's numeric value: a kind with value 2 is noted as "apply:2".
        // Reordering that enum therefore changes the entries tests compare with.
        calls << (QStringLiteral("apply:") + QString::number(int(state.kind)));
        CorvaneAccountSession::applyFirebaseAuthState(state);
    }
    QCoro::Task<bool> restoreOnLaunch() override
    {
        calls << QStringLiteral("restore");
        if (onRestore)
            onRestore();
        co_return session.has_value();
    }
    std::optional<CorvaneSessionInfo> currentSession() override { return session; }
    bool resumeAuthReturn(const QUrl& url) override
    {
        // The URL is noted whether or not it is taken; `takesReturn` alone decides the answer.
        offeredUrls << url;
        return takesReturn;
    }
};

// Counts the lookups asked for and does nothing else; the coroutine awaits nothing, so it has no
// pending work to wait for.
class RecordingShareService final : public ShareService {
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
    // The log gets the address of the caller's settings, so they have to stay alive as long as it
    // uses them.
    DiagnosticLog::Services s;
    s.settings = &settings;
    s.systemLog = false;
    return std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"), s);
}

// Gives each entry as "level|category|msg", asking for as many as the ring can hold so that none
// it still has is left out.
inline QStringList logLines(const DiagnosticLog& log)
{
    QStringList out;
    for (const auto& e : log.ringSnapshotNewest(DiagnosticLog::kRingCapacity))
        out << e.level + QLatin1Char('|') + e.category + QLatin1Char('|') + e.msg;
    return out;
}

} // namespace mk::test
