#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mk {

// The store could not answer: its database is down or refused the
// statement. Not the same as "there is no such record": a sign-in must not
// tell a user their password is wrong when the accounts cannot be read.
struct AccountStoreError {
    QString message;
    static AccountStoreError noResult() { return {QStringLiteral("No result.")}; }
};

template <typename T>
using AccountStoreResult = Expected<T, AccountStoreError>;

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

// A sign-in page handed out and not yet submitted: the checked request its
// one-time form id stands for.
struct PendingFormRecord {
    QString clientId;
    QString state;
    QString challenge;
    QString providerHint;
    qint64 expiresAtMs = 0;
};

// A consent record the server accepted.
struct ConsentRecord {
    QString accountId;
    QString kind;
    QString version;
    QString surface;
    QString verbatimText;
};

// Password guesses counted for one key (an account's e-mail, an address).
struct GuessRecord {
    int failures = 0;
    qint64 lastMs = 0;
    qint64 nextTryMs = 0;
};

// The identity stand-in's database: accounts, authorization codes, sign-in
// pages, app sessions and what the server was told. Codes, form ids and
// tokens appear only as SHA-256 digests, passwords as scrypt records. The
// local backend keeps it in an SQLite file (SqliteAccountStore); the server
// on PostgreSQL in its database (PostgresAccountStore), shared by all its
// processes, so a page handed out by one is taken by another.
//
// The two write each policy in their own SQL; one contract suite runs over
// both (tests/cloud/AccountStoreContractTest.cpp), so they answer alike.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // The account, none when there is no such account, or why the store
    // could not tell.
    virtual AccountStoreResult<std::optional<AccountRecord>> accountByEmail(const QString& normalisedEmail) const = 0;
    // The account, none when there is no such account, or why the store
    // could not tell.
    virtual AccountStoreResult<std::optional<AccountRecord>> account(const QString& id) const = 0;
    virtual bool addAccount(const AccountRecord& account) = 0;
    // Removes the account and everything kept for it: its codes, its
    // sessions with their spent refresh tokens and app-data tokens, its
    // consents and captures, and the guesses counted at its e-mail, all in
    // one transaction. Whether there was such an account; an error, and
    // nothing removed, when the store could not do it.
    //
    // Invariant: once it answers, no row of the store names the account's
    // id, its e-mail or a session of it, so nothing signs in to it again.
    virtual AccountStoreResult<bool> removeAccount(const QString& id) = 0;

    virtual bool addCode(const QByteArray& digest, const CodeRecord& code) = 0;
    // The code, none when there is no such code, or why the store could
    // not tell.
    virtual AccountStoreResult<std::optional<CodeRecord>> code(const QByteArray& digest) const = 0;
    // Spends a code; false when it was spent already (by another request,
    // perhaps in another process) or is unknown; an error, and the code
    // left as it was, when the store could not tell.
    virtual AccountStoreResult<bool> claimCode(const QByteArray& digest) = 0;
    // Records the session a spent code gave.
    virtual bool setCodeSession(const QByteArray& digest, qint64 sessionId) = 0;

    // The new session's id, or nullopt.
    virtual std::optional<qint64> addSession(const SessionRecord& session, const QByteArray& casDigest,
                                             const QByteArray& refreshDigest) = 0;
    // None when no session has that access token, or why the store could
    // not tell.
    virtual AccountStoreResult<std::optional<SessionRecord>> sessionByToken(const QByteArray& casDigest) const = 0;
    // None when no session has that refresh token now, or why the store
    // could not tell.
    virtual AccountStoreResult<std::optional<SessionRecord>>
    sessionByRefreshToken(const QByteArray& refreshDigest) const = 0;
    // The session a refresh token belonged to before it was spent.
    virtual std::optional<qint64> sessionOfSpentRefreshToken(const QByteArray& refreshDigest) const = 0;
    // Replaces both tokens of a session and files the old refresh token as
    // spent, in one transaction. False, and nothing changed, unless
    // `spentRefreshDigest` is the token the live session holds now.
    virtual bool rotate(qint64 sessionId, const QByteArray& spentRefreshDigest, const QByteArray& casDigest,
                        qint64 casExpiresAtMs, const QByteArray& refreshDigest, qint64 refreshExpiresAtMs) = 0;
    virtual bool revoke(qint64 sessionId) = 0;
    virtual bool bindKey(qint64 sessionId, const QString& thumbprint) = 0;
    virtual bool addAppDataToken(const QByteArray& digest, qint64 sessionId, qint64 expiresAtMs) = 0;

    // Drops codes past their lifetime.
    virtual void purgeCodes(qint64 nowMs) = 0;

    // Files a page's form for the client address group whose digest is
    // `owner`. Expired forms go; past `maxPerOwner` that owner's oldest give
    // way, so one address loading pages by the thousand expires only its
    // own; past `maxPending` in all, the owner holding the most gives its
    // oldest way, so a crowd of addresses expires only its own and its
    // crowd's pages, and a visitor holding few always gets one. False only
    // when the store could not file it.
    //
    // Invariant: the forms never number more than `maxPending`, and a form
    // gives way only to a newer one of an owner holding at least as many.
    virtual bool addForm(const QByteArray& digest, const PendingFormRecord& form, const QByteArray& owner, qint64 nowMs,
                         int maxPerOwner, int maxPending) = 0;
    // The form, removed: a form is taken once. None when there is no such
    // form; an error (and the form kept) when the store could not tell.
    virtual AccountStoreResult<std::optional<PendingFormRecord>> takeForm(const QByteArray& digest) = 0;

    // False when the proof id `jti` was admitted before and is still
    // remembered (by this store or one opened before it on the same data);
    // otherwise remembers it until `forgetAfterSeconds`. An
    // error when the store could not tell (nothing admitted then).
    virtual AccountStoreResult<bool> admitProofId(const QString& jti, qint64 forgetAfterSeconds, qint64 nowSeconds) = 0;

    // Guesses by kind ("account", "address") and key; the key is kept as a
    // digest. No failures for a key never counted; an error when the store
    // could not tell, which is not the same.
    virtual AccountStoreResult<GuessRecord> guesses(const QString& kind, const QString& key) const = 0;
    // False when the count could not be kept.
    virtual bool setGuesses(const QString& kind, const QString& key, const GuessRecord& record) = 0;
    virtual void clearGuesses(const QString& kind, const QString& key) = 0;
    // Drops the records last touched before `beforeMs`.
    virtual void forgetGuessesBefore(qint64 beforeMs) = 0;

    // Consents and marketing opt-ins (a JSON object) the server accepted.
    // The local backend keeps these only in memory (AppAccountRoutes); a
    // server's store records them.
    virtual bool recordConsent(const ConsentRecord&, qint64 /*nowMs*/) { return true; }
    virtual bool recordCapture(const QByteArray& /*json*/, qint64 /*nowMs*/) { return true; }
};

} // namespace mk
