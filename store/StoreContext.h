#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "store/StorePaths.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace mk {

namespace docdb {
class Database;
struct Error;
} // namespace docdb
class AuthAccess;
class Clock;
class DataIdentity;
class DiagnosticLog;
class NotificationService;
class Settings;

// The collaborators every part of the store works with.
struct StoreServices {
    docdb::Database* db = nullptr; // required
    AuthAccess* auth = nullptr; // the signed-in user; none when null
    DataIdentity* identity = nullptr; // DataIdentity::shared() when null
    Settings* settings = nullptr; // Settings::standard() when null
    const Clock* clock = nullptr; // the wall clock when null
    DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when null
    NotificationService* notifications = nullptr; // NotificationService::shared() when null
    // Where the documents are kept, as the user is told it: the database
    // file in local mode; empty when a server keeps them.
    QString storedAt;
    // A server keeps the documents: a write that cannot reach it is the
    // network's or the server's failure, never this computer's disk.
    bool keptOnServer = false;
};

// What the parts of the store share besides each other's interfaces: the
// collaborators, the signed-in user, the listen generation and the one place
// a refusal is shown. It holds no published state.
//
// Invariant: a write that was not kept is told with its real cause: with a
// server keeping the documents, one that could not reach it names the
// server, never the folder; the folder is named only for this computer's own
// storage (notStoredSentence).
class StoreContext : public QObject {
    Q_OBJECT
public:
    using Refusal = std::function<void(const QString& sentence)>;
    // What an undo entry stood for, so one made for a change the database
    // did not keep can be withdrawn.
    enum class Undone { nothing, completion, deletion };
    // A write the database could not keep, as the screens are told of it.
    struct NotStoredNotice {
        QString sentence;
        // A new task not kept: the screen that added it takes it back.
        QString addedTaskId;
        // What the user typed, to offer back; empty when nothing.
        QString typed;
        // A tick or deletion not kept: its undo entry goes with it.
        QString undoneTaskId;
        Undone undone = Undone::nothing;
        // Follows from another change (a counter a tick moves): said only
        // when nothing else is being said.
        bool secondary = false;
    };
    using NotStored = std::function<void(const NotStoredNotice& notice)>;
    // Stored items that cannot be read: the sentence to show.
    using Unreadable = std::function<void(const QString& sentence)>;

    explicit StoreContext(const StoreServices& services, QObject* parent = nullptr);

    docdb::Database& db;
    AuthAccess* const auth;
    DataIdentity& identity;
    Settings& settings;
    const Clock& clock;
    DiagnosticLog& log;
    NotificationService& notifications;
    const StorePaths paths;

    std::optional<QString> effectiveUid() const;
    std::optional<QString> signedInDisplayName() const;

    void logError(const QString& message, const docdb::Error& error) const;
    void logWarn(const QString& message, const docdb::Error& error) const;
    void logInfo(const QString& message) const;
    void logErrorMessage(const QString& message) const;

    // Counts a write's outcome against the sync state.
    static void noteSync(const std::optional<docdb::Error>& error);

    // Shows a refusal the screens then clear; nothing when none is set.
    void setRefusal(Refusal refusal) { m_refusal = std::move(refusal); }
    void refuse(const QString& sentence) const;
    void setNotStored(NotStored notStored) { m_notStored = std::move(notStored); }
    // Tells the screens that a write failed for a reason of the storage, not
    // of the rules; `isAdd` picks the sentence.
    void notStored(const docdb::Error& error, bool isAdd, const QString& taskId) const;

    // What a write stands for on screen, for when the database cannot keep
    // it. Invariant: a write the storage refuses is taken back on screen
    // (takeBack lays the lists out again as stored), told once in plain
    // words naming it, and what the user typed is offered back.
    struct Unkept {
        // Starts the sentence: "The note \u201cGroceries\u201d".
        QString what;
        QString typed;
        std::function<void()> takeBack;
        QString undoneTaskId = {};
        Undone undone = Undone::nothing;
        bool secondary = false;
    };
    // A name as a sentence quotes it: trimmed, cut short when long, and
    // "Untitled" when empty.
    static QString quoted(const QString& name);
    // The completion of such a write: logs a failure under `failureLog`,
    // counts it against the sync state and, for a failure of the storage
    // (not a refusal of the rules), takes it back and tells.
    docdb::WriteCallback keptOrTold(const QString& failureLog, Unkept unkept);
    void notStored(const docdb::Error& error, const Unkept& unkept) const;
    // Whether the failure is the storage's own (full, read-only, damaged),
    // not a refusal of the rules.
    static bool isStorageFailure(const docdb::Error& error);
    // Whether a server keeps the documents (not a file on this computer).
    bool keptOnServer() const { return m_keptOnServer; }
    // A write larger than one item can hold: said as the limit it is, with
    // what was kept, never as a failure worth trying again.
    static QString limitSentence(const docdb::Error::TooLarge& size, const QString& what, bool typed);

    // Every listener's answer names the stored documents it had to leave
    // out; the user hears once of each new total, with where they are kept.
    void setUnreadable(Unreadable unreadable) { m_unreadable = std::move(unreadable); }
    void noteUnreadable(const QStringList& unreadable);
    // A listener whose data could not be read at all (the tasks, before
    // anything was shown): told once per listen cycle.
    void cannotRead(const QString& what);
    qsizetype unreadableCount() const { return m_unreadablePaths.size(); }
    // Whether the document at `path` is one the user was told cannot be read.
    bool isUnreadable(const QString& path) const { return m_unreadablePaths.contains(path); }

    // The listen cycle's generation: deliveries and awaited reads that were
    // started under an older one belong to a past session.
    qint64 generation() const { return m_generation; }
    qint64 nextGeneration()
    {
        m_toldCannotRead = false;
        m_heardFailure = false;
        return ++m_generation;
    }
    bool isCurrent(qint64 generation) const { return m_generation == generation; }
    // Whether a read or listener of this generation answered with an error:
    // a new start then attaches again, to try once more.
    bool heardFailure() const { return m_heardFailure; }

    // Listener callbacks that run only while the store exists and the
    // generation they were made under is current.
    docdb::QueryCallback whileCurrent(std::function<void(const docdb::Result<docdb::QuerySnapshot>&)> fn);
    docdb::DocumentCallback whileCurrent(std::function<void(const docdb::Result<docdb::DocumentSnapshot>&)> fn);
    docdb::RowCallback whileCurrent(std::function<void(const docdb::Result<docdb::RowDelivery>&)> fn);

private:
    QString notStoredSentence(const docdb::Error& error, const QString& what, const QString& again) const;
    template <typename Snapshot>
    std::function<void(const docdb::Result<Snapshot>&)> guarded(std::function<void(const docdb::Result<Snapshot>&)> fn);

    Refusal m_refusal;
    NotStored m_notStored;
    Unreadable m_unreadable;
    const QString m_storedAt;
    const bool m_keptOnServer;
    QSet<QString> m_unreadablePaths;
    qsizetype m_unreadableTold = 0;
    bool m_toldCannotRead = false;
    bool m_heardFailure = false;
    qint64 m_generation = 0;
};

} // namespace mk
