#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

namespace mk {

struct AccountRecord {
    QString id;
    QString email;
    QByteArray passwordRecord;
};

// An authorization code waiting for its exchange; `sessionId` is set once a
// session was issued for it, so a replay can end that session.
struct CodeRecord {
    QString clientId;
    QString appSlug;
    QString redirectUri;
    QString challenge;
    QString accountId;
    qint64 expiresAtMs = 0;
    bool used = false;
    std::optional<qint64> sessionId;
};

struct SessionRecord {
    qint64 id = 0;
    QString accountId;
    QString appSlug;
    qint64 casExpiresAtMs = 0;
    qint64 refreshExpiresAtMs = 0;
    QString keyThumbprint; // empty until the first proof binds the session
    bool revoked = false;
};

// The identity stand-in's own database: accounts, authorization codes and
// app sessions. Codes and tokens appear only as SHA-256 digests. A file
// store is created owner-only (0600) and refused when it is a link or
// belongs to another user; without a file the store lives in memory.
class AccountStore {
public:
    static inline const QString fileName = QStringLiteral("identity.sqlite");

    // `file` empty: in memory. nullptr (with the reason in *why) on failure.
    static std::unique_ptr<AccountStore> open(const QString& file, QString* why = nullptr);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    std::optional<AccountRecord> accountByEmail(const QString& normalisedEmail) const;
    std::optional<AccountRecord> account(const QString& id) const;
    bool addAccount(const AccountRecord& account);

    bool addCode(const QByteArray& digest, const CodeRecord& code);
    std::optional<CodeRecord> code(const QByteArray& digest) const;
    bool markCodeUsed(const QByteArray& digest, std::optional<qint64> sessionId);

    // The new session's id, or nullopt.
    std::optional<qint64> addSession(const SessionRecord& session, const QByteArray& casDigest,
                                     const QByteArray& refreshDigest);
    std::optional<SessionRecord> sessionByToken(const QByteArray& casDigest) const;
    std::optional<SessionRecord> sessionByRefreshToken(const QByteArray& refreshDigest) const;
    // The session a refresh token belonged to before it was spent.
    std::optional<qint64> sessionOfSpentRefreshToken(const QByteArray& refreshDigest) const;
    // Replaces both tokens of a session and files the old refresh token as spent, in one transaction.
    bool rotate(qint64 sessionId, const QByteArray& spentRefreshDigest, const QByteArray& casDigest,
                qint64 casExpiresAtMs, const QByteArray& refreshDigest, qint64 refreshExpiresAtMs);
    bool revoke(qint64 sessionId);
    bool bindKey(qint64 sessionId, const QString& thumbprint);
    bool addAppDataToken(const QByteArray& digest, qint64 sessionId, qint64 expiresAtMs);

    // Drops codes past their lifetime.
    void purgeCodes(qint64 nowMs);

private:
    explicit AccountStore(sqlite3* db) : m_db(db) {}
    bool exec(const char* sql) const;

    sqlite3* m_db = nullptr;
};

} // namespace mk
