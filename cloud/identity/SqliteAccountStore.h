#pragma once

#include "cloud/identity/AccountStore.h"

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace mk {

// The identity stand-in's database in an SQLite file of the local backend
// (and of a single-process server's key folder), or in memory. A file store
// is created owner-only (0600) and refused when it is a link or belongs to
// another user. Proof ids are kept in the file like the rest, so a proof
// admitted before a restart is still refused after it; each is dropped once
// its proof could no longer pass the time check.
class SqliteAccountStore final : public AccountStore {
public:
    static inline const QString fileName = QStringLiteral("identity.sqlite");

    // `file` empty: in memory. nullptr (with the reason in *why) on failure.
    // None when it cannot be opened; *damaged (when given) tells a file
    // that is not whole, not an account store, or not a file at all from
    // one that cannot be written.
    static std::unique_ptr<SqliteAccountStore> open(const QString& file, QString* why = nullptr,
                                                    bool* damaged = nullptr);
    ~SqliteAccountStore() override;
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    AccountStoreResult<std::optional<AccountRecord>> accountByEmail(const QString& normalisedEmail) const override;
    AccountStoreResult<std::optional<AccountRecord>> account(const QString& id) const override;
    // Every account, for moving them into another store.
    std::vector<AccountRecord> allAccounts() const;
    bool addAccount(const AccountRecord& account) override;
    AccountStoreResult<bool> removeAccount(const QString& id) override;

    bool addCode(const QByteArray& digest, const CodeRecord& code) override;
    AccountStoreResult<std::optional<CodeRecord>> code(const QByteArray& digest) const override;
    AccountStoreResult<bool> claimCode(const QByteArray& digest) override;
    bool setCodeSession(const QByteArray& digest, qint64 sessionId) override;

    std::optional<qint64> addSession(const SessionRecord& session, const QByteArray& casDigest,
                                     const QByteArray& refreshDigest) override;
    AccountStoreResult<std::optional<SessionRecord>> sessionByToken(const QByteArray& casDigest) const override;
    AccountStoreResult<std::optional<SessionRecord>>
    sessionByRefreshToken(const QByteArray& refreshDigest) const override;
    std::optional<qint64> sessionOfSpentRefreshToken(const QByteArray& refreshDigest) const override;
    bool rotate(qint64 sessionId, const QByteArray& spentRefreshDigest, const QByteArray& casDigest,
                qint64 casExpiresAtMs, const QByteArray& refreshDigest, qint64 refreshExpiresAtMs) override;
    bool revoke(qint64 sessionId) override;
    bool bindKey(qint64 sessionId, const QString& thumbprint) override;
    bool addAppDataToken(const QByteArray& digest, qint64 sessionId, qint64 expiresAtMs) override;

    void purgeCodes(qint64 nowMs) override;

    bool addForm(const QByteArray& digest, const PendingFormRecord& form, const QByteArray& owner, qint64 nowMs,
                 int maxPerOwner, int maxPending) override;
    AccountStoreResult<std::optional<PendingFormRecord>> takeForm(const QByteArray& digest) override;

    AccountStoreResult<bool> admitProofId(const QString& jti, qint64 forgetAfterSeconds, qint64 nowSeconds) override;

    AccountStoreResult<GuessRecord> guesses(const QString& kind, const QString& key) const override;
    bool setGuesses(const QString& kind, const QString& key, const GuessRecord& record) override;
    void clearGuesses(const QString& kind, const QString& key) override;
    void forgetGuessesBefore(qint64 beforeMs) override;

private:
    explicit SqliteAccountStore(sqlite3* db) : m_db(db) {}
    bool exec(const char* sql) const;
    // The account the condition on one value (?1) picks.
    AccountStoreResult<std::optional<AccountRecord>> accountWhere(const char* condition, const QString& value) const;
    // The session the condition on one digest (?1) picks.
    AccountStoreResult<std::optional<SessionRecord>> sessionWhere(const char* condition,
                                                                  const QByteArray& digest) const;

    sqlite3* m_db = nullptr;
    // One admission at a time: its answer is read off the connection's
    // count of changed rows.
    std::mutex m_proofMutex;
    qint64 m_lastProofPurge = 0;
};

} // namespace mk
