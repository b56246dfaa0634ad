#pragma once

// The remote client: the document database of a marrowick-server, over one
// WebSocket. Its parts: RemoteBackend (this file, the calls a Database
// makes, on the client's thread), PendingWrites (the kept writes, on disk),
// RemoteCache (what the client shows: the server's word with the kept writes
// laid over it) and RemoteConnection (the socket, on a thread of its own).
//
// Invariants, and the function that keeps each:
//
//   * A write the app showed is never lost. It is on disk before anything
//     shows it (commit() through PendingWrites::append) and leaves the disk
//     only once the server answered it (RemoteConnection::answered).
//
//   * Kept writes reach the server once each, in the order they were made.
//     They go out oldest first (RemoteConnection::pump), each naming the
//     write it must not overtake and the writes whose answers are in
//     (RemoteConnection::keptMessage); the server applies a repeat once
//     only. A write the server could not take yet restarts the pipeline
//     from itself, and the answers to those sent behind it are let go
//     (RemoteConnection::answered).
//
//   * An edit the app was told is saved is applied on the server exactly
//     once, whatever the queue file went through; a write is taken as a
//     repeat only when it is the same write. Each write travels with a
//     digest of its content and of a random token made with it
//     (PendingWrites::append), and the server calls a write a repeat only
//     when its device, sequence and digest are all recorded
//     (judgeKeptWrite): a file put back from an older copy, copied to a
//     second computer or used by two running apps reuses sequences, but its
//     new writes carry new digests and are applied as new, while a write
//     copied along with the file is the same write and is applied once.
//     "Acknowledged up to" names only what this file has settled: the oldest
//     write waiting in this app or in the file (another app on it may have
//     put one there) bounds it (RemoteConnection::keptMessage).
//
//   * A kept write is never deleted unless the server answered it. One this
//     app cannot read (a damaged row, a later version's) is moved, as it
//     is, to the file's set-aside table, never sent, and the user told
//     (PendingWrites::setAside, the constructor).
//
//   * A queue file is set aside only when it is unreadable (damaged, not a
//     database, not a regular file of this user). One that cannot be set up
//     for a passing reason (a full disk, a lock, a read-only disk) is read as
//     it is and its waiting writes are sent; the set-up is tried again with
//     the next write (PendingWrites::open, append). One that cannot be
//     opened at all is left where it is for a later start, and the user told
//     so (openPending).
//
//   * A write goes out only for the user who made it: writes wait until the
//     server has said whom the connection acts for (authenticate, pump).
//
//   * What a listener shows is the server's last state with the unanswered
//     writes laid over it, in the order they were made; a settled or refused
//     write's overlay goes (RemoteCache::addPending, settle, refreshLocked).
//
//   * A listener never sees a gap: after a reconnect each is attached again
//     and its first delivery is the server's full state, compared with what
//     it was last given (RemoteConnection::attach, RemoteCache::serverQuery).
//
//   * An answer that comes on the connection's thread reaches a Database
//     only while it lives: it goes through the Database's AnswerHandoff,
//     which its destructor closes before anything else (Database.cpp). A
//     refused kept write reaches the refusal handler's context the same way,
//     through a hand-off the context's destruction closes, so the app may
//     end that context before the backend (setRefusedWriteHandler).
//
//   * A kept write waits for the server, never for the client: a silent
//     connection is given up and a pause after an outage is short and ends
//     with the next write (RemoteConnection's design note).
//
//   * No call waits on the network. A read the server does not answer in
//     time is answered from what is known here (get, runQuery); a
//     transaction needs the server and fails as `unavailable` without it
//     (RemoteConnection::sendTransaction).

#include "cloud/docdb/DatabaseBackend.h"
#include "cloud/docdb/RemoteTiming.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace mk::docdb {

class PendingWrites;
class RemoteCache;
class RemoteConnection;
class TokenRefreshHandoff;

// The document database of a marrowick-server, for a client on another
// machine: reads, queries and commits go over one WebSocket and are judged
// by the server's rules as the user of the ID token given; listeners are
// attached on the server.
//
// No call waits on the network. A write shows in the listeners at once (the
// server's last state with the writes it has not answered yet laid over it),
// is kept on disk until the server answers, and goes out in order whenever
// the server can be reached, after a restart of the app too; its completion
// runs when the server answers. A write the server refuses is reported to
// its completion (or, for one made before a restart, to the refusal
// handler) and its listeners fall back to the server's state. A read or
// query is answered by the server, or without it from what is known here.
// A query listener's last answer from the server is kept beside the writes,
// so after a restart it shows (with the kept writes on it) before the server
// answers.
// A transaction needs the server: without it, it fails as `unavailable`.
//
// The socket lives on a thread of its own. A dropped connection is reopened
// with backoff; listeners are attached again and their next delivery carries
// the changes since the last one, never a gap.
class RemoteBackend final : public DatabaseBackend {
public:
    struct Options {
        // ws://host:port/v1/docdb or wss://…
        QUrl url;
        // For wss: whom to trust (the system's CAs by default).
        std::optional<QSslConfiguration> tls;
        // How long a read waits for the server before it is answered from
        // what is known here.
        int requestTimeoutMs = 30'000;
        // Where writes wait for the server (SQLite); empty: in memory only.
        QString pendingWritesFile = {};
        // How the connection is watched and what is tried again how soon.
        RemoteTiming timing = {};
    };

    explicit RemoteBackend(Options options);
    ~RemoteBackend() override;

    // The ID token the server knows the caller by (empty: signed out). Calls
    // made after this act for the new caller.
    void setIdToken(const QString& idToken);
    // Run on every (re)connect while signed in, before the listeners are
    // attached again: makes the ID token current, handing a new one to
    // setIdToken() before it calls the function it is given. It runs on
    // `context`'s thread, from its event loop, and may answer later. None (or
    // a null context): no refresh; clear it before the context goes.
    void setTokenRefresher(QObject* context, std::function<void(std::function<void()> done)> refresh);
    // Hears, on `context`'s thread, of a kept write made before the app
    // restarted that the server refused (no completion is left to tell),
    // with the writes it held. Refusals heard before it is set wait for it.
    using RefusedWriteHandler = std::function<void(const Error&, const std::vector<Mutation>&)>;
    void setRefusedWriteHandler(QObject* context, RefusedWriteHandler handler);
    // What became of the writes an earlier run kept, when their file could
    // not be opened: it was unreadable and moved aside as it was (`setAside`,
    // empty when not even that was possible) and a new one started, so edits
    // kept earlier may be missing; or it could not be opened for now and was
    // left as it is (`heldBack`), its edits to go out at a later start.
    // `memoryOnly`: no file could be used, so writes from now on do not
    // outlive the app.
    //
    // Or the file opened but some of its waiting edits could not be read
    // (damaged, or made by a later version): `unreadableEdits` of them, kept
    // aside in `unreadableKeptIn` and not sent.
    struct KeptWritesLost {
        QString setAside;
        QString heldBack;
        bool memoryOnly = false;
        int unreadableEdits = 0;
        QString unreadableKeptIn;
    };
    // Hears of it once, on `context`'s thread, so the user can be told; a
    // handler set after it happened hears at once.
    using KeptWritesLostHandler = std::function<void(const KeptWritesLost&)>;
    void setKeptWritesLostHandler(QObject* context, KeptWritesLostHandler handler);
    // Whether the socket is open right now.
    bool isConnected() const;
    // Turns the calling thread's event loop until the socket is open (or the
    // time is up). For tests and tools: the app never waits for it.
    bool waitConnected(int timeoutMs);
    // Writes not answered by the server yet.
    size_t pendingWriteCount() const;

    void get(const Access& access, const ResourcePath& path, GetDone done) override;
    void runQuery(const Access& access, const QueryDefinition& query, QueryDone done) override;
    void commit(const Access& access, std::vector<Mutation> mutations, std::optional<std::vector<ReadVersion>> reads,
                CommitDone done) override;
    quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                           std::shared_ptr<ListenerFlag> flag, DocumentCallback callback) override;
    quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                        std::shared_ptr<ListenerFlag> flag, QueryCallback callback) override;
    void removeListener(quint64 id) override;
    void detachClient(const ClientLink* client) override;

private:
    Options m_options;
    // Set while opening the queue, before m_pending.
    std::optional<KeptWritesLost> m_lost;
    std::shared_ptr<PendingWrites> m_pending;
    std::shared_ptr<RemoteCache> m_cache;
    QThread m_thread;
    RemoteConnection* m_connection = nullptr; // lives on m_thread
    std::shared_ptr<TokenRefreshHandoff> m_refresh;
};

} // namespace mk::docdb
