#pragma once

#include "cloud/identity/AccountStore.h"

#include <memory>

namespace mk::pg {
class Connection;
}

namespace mk {

// The identity stand-in's database in the server's PostgreSQL database (the
// mk_id_* tables of ServerStateSchema), shared by every server process:
// accounts, codes, sign-in pages, app sessions, proof ids, password
// guesses, consents and marketing opt-ins. What must happen once (spending
// a code, taking a form, admitting a proof id, binding a key) is one
// conditional statement, so two processes cannot both do it.
class PostgresAccountStore final : public AccountStore {
public:
    // Opt-ins arrive from anyone who can reach the server, signed in or not:
    // only the newest this many are kept, so posting them cannot fill the
    // database's disk.
    static constexpr qint64 kMaxStoredCaptures = 100'000;

    explicit PostgresAccountStore(std::shared_ptr<pg::Connection> connection,
                                  qint64 maxStoredCaptures = kMaxStoredCaptures)
        : m_db(std::move(connection)), m_maxStoredCaptures(maxStoredCaptures)
    {
    }

    AccountStoreResult<std::optional<AccountRecord>> accountByEmail(const QString& normalisedEmail) const override;
    AccountStoreResult<std::optional<AccountRecord>> account(const QString& id) const override;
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

    bool recordConsent(const ConsentRecord& consent, qint64 nowMs) override;
    bool recordCapture(const QByteArray& json, qint64 nowMs) override;

private:
    AccountStoreResult<std::optional<SessionRecord>> sessionWhere(const char* sql, const QByteArray& digest) const;

    std::shared_ptr<pg::Connection> m_db;
    qint64 m_maxStoredCaptures;
    qint64 m_lastProofPurge = 0;
};

} // namespace mk
