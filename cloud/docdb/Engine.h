#pragma once

// The engine: the shared database behind every client in one process.
//
// It does five jobs, each in a file of its own: reads and indexes
// (EngineReads.cpp), staging and the commit pipeline (EngineStage.cpp,
// EngineCommit.cpp), listeners (EngineListeners.cpp), syncing with other
// processes on a shared storage (EngineSync.cpp) and delivery
// (EngineDelivery.cpp). What they share and clients never see is in
// EngineInternal.h.
//
// Invariants, and the function that keeps each:
//
//   * One order. Every public entry point takes m_mutex for its whole run,
//     so commits are applied, logged and announced in one order. A commit's
//     changes are announced (finishCommitLocked) before the lock is let go,
//     so each listener's delivery is queued before the writer's completion.
//
//   * All or nothing. A commit's mutations are applied in memory
//     (stageLocked) and judged whole by the rules (judgeLocked) inside one
//     storage transaction (commitLocked, the one pipeline behind commit()
//     and commitGroup()). A refusal leaves nothing of that commit stored;
//     a failure of the storage leaves nothing of the transaction.
//
//   * A write transaction is open exactly while m_inTransaction is set.
//     Code that needs one while the caller may hold one already
//     (ensureIndexedLocked, resyncLocked) joins it, else opens its own.
//
//   * m_lastVersion is the newest commit this engine has announced. Its own
//     commits set it (finishCommitLocked); other processes' commits set it
//     as they are announced (catchUpLocked, resyncLocked); and every write
//     transaction first brings it up to date (syncSharedLocked, and on a
//     storage of this process alone readLastVersionLocked, once), so a new
//     commit's sequence follows the newest one stored. A commit that wrote
//     nothing on a shared storage takes no sequence.
//
//   * Index entries agree with the documents. Every stored change updates
//     the entries of each indexed field (writeChangeLocked through
//     writeIndexLocked); a field is indexed whole, in one transaction, on
//     first use (ensureIndexedLocked); m_indexed follows the fields other
//     processes index (syncSharedLocked).
//
//   * A listener's live result is the stored state as of m_lastVersion. Its
//     first state is read under the commit lock, after syncing (attach);
//     each announced change patches it (announceLocked, patchOrderedLocked);
//     when the change log no longer reaches back, it is read afresh
//     (resyncLocked).
//
//   * A row listener (listenRows) holds no document, only each one's id and
//     version: after every delivery the rows it handed over first, with
//     each delivery's changes applied, are what a fresh full read of the
//     collection gives. Its first rows are read under the commit lock
//     (streamRowsLocked); each announced change is noted by id
//     (patchRowsLocked) and delivered as the document is then
//     (takeRowDeliveryLocked); a resync compares versions (resyncLocked).
//     Staging never reads from it (completeViewLocked).
//
//   * At most one delivery per listener is queued; writes that land before
//     it runs join it, and it is built from the state when it runs
//     (deliverLocked, runDelivery, takeDeliveryLocked), so a listener never
//     misses the final state.
//
//   * A caller receives only what the rules let it read: one-shot reads
//     (get, runQuery through readableLocked and queryAllowedLocked) and every
//     delivery, judged for the caller at the moment of delivery
//     (deliverLocked). A query is judged once for all its documents only
//     where a rule that reads no document answers for every document of
//     its collection (Rules::allowsEveryDocumentIn); otherwise per document.
//
//   * A document that does not decode never hides the others: a query
//     leaves it out and names it in the answer (matchLocked, tellableLocked);
//     it stays in the file as it is, since staging a write over it fails,
//     also where a listener's live result stands in for the file
//     (resolveBeforeLocked reads a document the result left out as
//     unreadable).
//
//   * A kept write is applied once, in its device's order, and a write is
//     taken as a repeat only when it is the same write (same device,
//     sequence and digest: KeptWriteRecords.h): its state is checked and its
//     record written in the transaction that applies it (commitLocked).

#include "cloud/docdb/BackendTypes.h"
#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/FaultHooks.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/OpenCheck.h"
#include "cloud/docdb/QueryDefinition.h"
#include "cloud/docdb/Rules.h"
#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace mk::docdb {

class DocumentStorage;

// One document a client commit changed: as it was before and as it is after
// (null when missing).
struct CommittedChange {
    ResourcePath path;
    std::shared_ptr<const DocumentRecord> before;
    std::shared_ptr<const DocumentRecord> after;
};

// A client's commit as the server-side triggers see it: who committed, when,
// and every document the commit changed.
struct CommitNotice {
    CallerIdentity caller;
    Timestamp committedAt;
    std::vector<CommittedChange> changes;
};

// The shared database behind every client: storage, the clock for server
// timestamps, the access rules and the live listeners. All of it is guarded by
// one mutex, so writes are applied and announced in one order; deliveries are
// posted to each listener's client thread in that order, before the writer's
// completion is posted.
class Engine : public std::enable_shared_from_this<Engine> {
public:
    using ReadVersion = docdb::ReadVersion;
    using KeptWrite = docdb::KeptWrite;
    using DocumentCallback = docdb::DocumentCallback;
    using QueryCallback = docdb::QueryCallback;

    // Opens (or creates) a database file. A damaged, foreign or unreadable file
    // is refused and left as it is.
    static Result<std::shared_ptr<Engine>> open(const QString& file, const Clock& clock = Clock::system(),
                                                OpenCheck check = OpenCheck::always);
    // An engine on the given storage (the embedded file or PostgreSQL).
    static Result<std::shared_ptr<Engine>> open(std::unique_ptr<DocumentStorage> storage,
                                                const Clock& clock = Clock::system());
    // A private database that lives as long as the engine.
    static std::shared_ptr<Engine> inMemory(const Clock& clock = Clock::system());
    // The largest document, encoded, a write may leave.
    static constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
    ~Engine();

    // The rules every client call is judged by; until set, none, so every
    // client call is refused.
    void setRules(Rules rules);
    // Installs a test's fault injector (or none). Set before any client uses
    // the engine; the program never sets one.
    void setFaultHooks(std::shared_ptr<FaultHooks> hooks) { m_faultHooks = std::move(hooks); }
    FaultHooks* faultHooks() const { return m_faultHooks.get(); }
    const Clock& clock() const { return m_clock; }
    // A consistent copy of the stored documents in `file`, made between
    // commits (see DocumentStorage::backupTo).
    Status backupTo(const QString& file);

    // The hook of server-side triggers: after each client commit (never an
    // administrator's) that changed a document `wants` accepts, `observer`
    // gets the whole commit. It runs on the committing thread with the
    // engine locked, in commit order, so it must only hand the notice on.
    // Setting an empty observer removes it.
    using CommitObserver = std::function<void(CommitNotice)>;
    void setCommitObserver(std::function<bool(const ResourcePath&)> wants, CommitObserver observer);

    // How many stored documents were met that do not decode (each once).
    qsizetype unreadableFound();

    Result<DocumentSnapshot> get(const Access& access, const ResourcePath& path);
    Result<QuerySnapshot> runQuery(const Access& access, const QueryDefinition& query);

    // Applies the mutations atomically, or none of them. Given the versions a
    // transaction read, first checks that none changed; a change fails with
    // `aborted` and sets *conflict. The mutations are taken by value so their
    // data can move into the stored documents without a copy.
    //
    // A client's kept write (`kept`) is applied once: a repeat of one already
    // applied succeeds without applying it again, and one sent behind a write
    // not applied yet is refused as `aborted`, so it cannot overtake it.
    Status commit(const Access& access, std::vector<Mutation> mutations, const std::vector<ReadVersion>& reads = {},
                  bool* conflict = nullptr, const std::optional<KeptWrite>& kept = std::nullopt);

    // One client's commit in a group: what commit() takes, and its outcome.
    struct CommitRequest {
        Access access;
        std::vector<Mutation> mutations;
        std::vector<ReadVersion> reads;
        bool transaction = false;
        Status status;
        bool conflict = false;
        std::optional<KeptWrite> kept = std::nullopt;
    };
    // Applies several clients' commits in one storage transaction, each as
    // commit() would one after another: each atomic, in the given order,
    // with a sequence of its own; one refused or in conflict fails alone, a
    // failure of the storage fails them all. On a server many commits then
    // cost the round trips of one.
    void commitGroup(std::vector<CommitRequest>& requests);

    // Attaches a listener; the first delivery carries the current state.
    quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                           std::shared_ptr<ListenerFlag> flag, DocumentCallback callback);
    quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                        std::shared_ptr<ListenerFlag> flag, QueryCallback callback);
    // Attaches a listener of a whole collection that keeps none of its
    // documents: its first state goes to `firstRows` run by run, in id
    // order, while it is read (before this returns; each run shaped on a
    // thread of the read's when the storage allows it, taken on the
    // calling thread), and every delivery carries only what changed. A
    // client that turns each document into a record of its own so holds
    // every document once. The rows handed over are readable by the
    // client; a listener that fails drops them (its callback gets the
    // error instead of a first delivery). `firstRows` runs with the engine
    // locked, so it must not call the engine.
    quint64 listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                       std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback);
    void removeListener(quint64 id);
    // On a storage other processes write to as well: announces their commits
    // since the last one this engine knows to its listeners, in commit order.
    // Call it when the storage's change feed says something happened; the
    // engine's own commits and new listeners catch up by themselves. Given
    // the newest sequence the feed heard of, a call that brings nothing new
    // (the engine's own commits echoed back) costs no read.
    Status catchUp(qint64 announced = 0);
    // Keeps the newest `keep` commits of a shared storage's change log; an
    // engine that falls further behind reads its listened documents afresh.
    Status pruneChangeLog(qint64 keep);
    // Drops every listener of a client that goes away.
    void detachClient(const ClientLink* client);

    // Stored bytes, for tests that look beneath the API.
    Result<std::optional<QByteArray>> rawDocument(const ResourcePath& path);
    Result<std::vector<std::pair<QString, QByteArray>>> rawDocuments();
    // The paths of every document below `document` (its subcollections at
    // any depth), read as one range of the storage's collection key.
    Result<std::vector<QString>> documentPathsUnder(const ResourcePath& document);

private:
    struct Target;
    struct Change {
        ResourcePath path;
        std::shared_ptr<const DocumentRecord> before;
        std::shared_ptr<const DocumentRecord> after;
        // What the batch did to it, for the rules: removed it, wrote it.
        bool removes = false;
        bool writes = false;
        // Written, and its documents already let go.
        bool released = false;
    };

    // Without `lastVersion`, the first commit reads it from the storage.
    Engine(std::unique_ptr<DocumentStorage> storage, const Clock& clock, std::optional<qint64> lastVersion);
    // Inside a write transaction: makes m_lastVersion the newest stored
    // sequence when it was not read at open.
    Status readLastVersionLocked();
    // Inside a write transaction of a shared storage: takes in the indexed
    // fields and announces the commits of other processes made before it.
    Status syncSharedLocked();
    Status catchUpLocked();
    // When the change log no longer reaches back to the last commit this
    // engine announced: reads every listened document afresh and announces
    // what differs.
    Status resyncLocked();

    Result<std::shared_ptr<const DocumentRecord>> loadLocked(const ResourcePath& path);
    // What each document read while one request is judged held (null when absent or unreadable), so rules
    // that ask for the same document again do not read and decode it again.
    using LoadedDocuments = QHash<QString, std::shared_ptr<const DocumentRecord>>;
    std::optional<Map> loadOnceLocked(LoadedDocuments& loaded, const ResourcePath& path);
    // A commit's mutations applied in memory (after checking the versions a
    // transaction read): one change per document, keyed in changeIndex.
    // `earlier` holds documents a group's earlier commits left.
    Status stageLocked(const Access& access, std::vector<Mutation>& mutations, const std::vector<ReadVersion>& reads,
                       bool* conflict, Timestamp now, qint64 version, std::vector<Change>& changes,
                       QHash<QStringView, size_t>& changeIndex,
                       const QHash<QString, std::shared_ptr<const DocumentRecord>>* earlier);
    // Judges each change by the rules and checks its encoded size, handing
    // each allowed one to `accepted` (the encoding left in m_encoded).
    Status judgeLocked(const Access& access, std::vector<Change>& changes,
                       const QHash<QStringView, size_t>& changeIndex, const std::function<Status(Change&)>& accepted);
    // Writes a change and its index entries; `encoded`: m_encoded holds it.
    Status writeChangeLocked(const Change& c, qint64 version, bool encoded);
    std::optional<CommitNotice> noticeForLocked(const Access& access, Timestamp now,
                                                const std::vector<Change>& changes) const;
    // The one commit pipeline behind commit() and commitGroup(), with the
    // engine locked and each request's mutations already validated.
    void commitLocked(std::vector<CommitRequest>& requests);
    // After the storage committed: the version, the listeners, the triggers.
    void finishCommitLocked(qint64 version, std::vector<Change>& changes, std::optional<CommitNotice> notice,
                            bool announce);
    // Fills each change's previous state (before and, until mutations apply,
    // after): from a listener's live result when one holds the whole
    // collection, else with as few reads of the file as the batch allows.
    Status resolveBeforeLocked(std::vector<Change>& changes);
    // A query listener whose live result is the whole collection, if any.
    const Target* completeViewLocked(QStringView collection) const;
    // From this many documents of one collection, a batch reads their
    // previous states in one pass over the id range.
    static constexpr size_t kScanBatchMin = 32;
    // The query's matches. Documents that do not decode are left out and, when
    // `unreadable` is given, their paths added to it.
    Result<std::vector<std::shared_ptr<const DocumentRecord>>> matchLocked(const QueryDefinition& query,
                                                                           QStringList* unreadable = nullptr);
    void skipUnreadableLocked(const ResourcePath& path, const Error& error, QStringList* unreadable);
    // The paths of unreadable documents the caller may hear of.
    QStringList tellableLocked(const Access& access, const QStringList& paths);
    Status ensureIndexedLocked(const QString& collection, const QString& field);
    Status writeIndexLocked(QStringView collection, QStringView id, const Map* before, const Map* after);
    bool allowedLocked(const Access& access, RuleOperation op, const ResourcePath& path, const Map* oldData,
                       const Map* newData, const std::function<std::optional<Map>(const ResourcePath&)>& lookup,
                       const std::function<std::optional<Map>(const ResourcePath&)>& lookupBefore);
    bool readableLocked(const Access& access, RuleOperation op, const std::shared_ptr<const DocumentRecord>& doc,
                        const ResourcePath& path);
    bool queryAllowedLocked(const Access& access, const QueryDefinition& query,
                            const std::vector<DocumentSnapshot>& docs);
    quint64 attach(std::unique_ptr<Target> target, const RowSink* firstRows = nullptr);
    // A row listener's first state, each readable document handed to the
    // sink in runs and its id and version kept.
    Status streamRowsLocked(Target& target, const RowSink& firstRows);
    // Refuses unless every document of a row listener's collection is
    // readable by the caller, reading the file where the rules look at
    // each document; a failed read fails it too.
    Status rowsAllowedLocked(const Access& access, const Target& target);
    // A row listener's patch for one change of its collection.
    static void patchRowsLocked(Target& target, const QString& docId,
                                const std::shared_ptr<const DocumentRecord>& after);
    static std::optional<RowDelivery> takeRowDeliveryLocked(Target& target);
    void announceLocked(const std::vector<Change>& changes);
    void deliverLocked(Target& target, const std::vector<Change>& changes, bool initial);
    // Patches a query target's ordered list with one document's change; the
    // document's place when it was replaced where it stood, else -1.
    static qsizetype patchOrderedLocked(Target& target, const std::shared_ptr<const DocumentRecord>& before,
                                        const std::shared_ptr<const DocumentRecord>& after);
    // The snapshot of everything that changed since the target's previous
    // delivery; nothing when nothing did.
    static std::optional<QuerySnapshot> takeDeliveryLocked(Target& target);
    void runDelivery(quint64 id);
    void failTargetLocked(Target& target, const Error& error);
    void dropTargetLocked(quint64 id);

    std::mutex m_mutex;
    std::unique_ptr<DocumentStorage> m_storage;
    // A write transaction of the storage is open.
    bool m_inTransaction = false;
    const Clock& m_clock;
    Rules m_rules;
    std::shared_ptr<FaultHooks> m_faultHooks;
    std::function<bool(const ResourcePath&)> m_commitWants;
    CommitObserver m_commitObserver;
    qint64 m_lastVersion = 0;
    // m_lastVersion holds the storage's newest sequence (see readLastVersionLocked).
    bool m_lastVersionRead = false;
    // Reused for every document a commit encodes.
    QByteArray m_encoded;
    // Indexed fields by collection path.
    QHash<QString, QStringList> m_indexed;
    // The documents found unreadable so far, each logged once.
    QSet<QString> m_reportedUnreadable;
    quint64 m_nextTarget = 1;
    std::map<quint64, std::unique_ptr<Target>> m_targets;
    QMultiHash<QString, quint64> m_targetsByPath;
};

} // namespace mk::docdb
