#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "store/StorePaths.h"

#include <QObject>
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
};

// What the parts of the store share besides each other's interfaces: the
// collaborators, the signed-in user, the listen generation and the one place
// a refusal is shown. It holds no published state.
class StoreContext : public QObject {
    Q_OBJECT
public:
    using Refusal = std::function<void(const QString& sentence)>;
    // A write the database could not keep: the sentence to show, and the
    // task it was for (empty for other writes).
    using NotStored = std::function<void(const QString& sentence, const QString& taskId)>;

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

    // The listen cycle's generation: deliveries and awaited reads that were
    // started under an older one belong to a past session.
    qint64 generation() const { return m_generation; }
    qint64 nextGeneration() { return ++m_generation; }
    bool isCurrent(qint64 generation) const { return m_generation == generation; }

    // Listener callbacks that run only while the store exists and the
    // generation they were made under is current.
    docdb::QueryCallback whileCurrent(std::function<void(const docdb::Result<docdb::QuerySnapshot>&)> fn);
    docdb::DocumentCallback whileCurrent(std::function<void(const docdb::Result<docdb::DocumentSnapshot>&)> fn);

private:
    template <typename Snapshot>
    std::function<void(const docdb::Result<Snapshot>&)> guarded(std::function<void(const docdb::Result<Snapshot>&)> fn);

    Refusal m_refusal;
    NotStored m_notStored;
    qint64 m_generation = 0;
};

} // namespace mk
