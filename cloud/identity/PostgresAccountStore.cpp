/*
 * Keeps accounts, sign-in codes, sessions, pending forms, proof ids, password guesses, consents
 * and captures in PostgreSQL through one shared connection. Codes and tokens are handed in as
 * digests and looked up by them. A sign-in goes from a filed form that is taken once, to a code
 * that is claimed once, to a session whose refresh token is replaced at every rotation. Races
 * between processes are settled in the database, by conditional statements whose affected or
 * returned rows name the winner, and by an advisory lock for forms. Methods returning
 * AccountStoreResult tell a failed query from a missing row, while those returning bool or
 * optional fold failure into false or nullopt.
 */
#include "cloud/identity/PostgresAccountStore.h"

#include "cloud/postgres/PgConnection.h"
#include "platform/Crypto.h"

#include <QLoggingCategory>

namespace mk {

namespace {

Q_LOGGING_CATEGORY(lcPostgresAccounts, "mk.identity")

// Taken while a page's form is filed: "MkFr".
constexpr qint64 kFormsLock = 0x4d6b4672;

using pg::Param;
using pg::Rows;

// Expects the columns id, email, password in that order. Failed and empty results both give
// nullopt here, so callers must test for a failed query first.
std::optional<AccountRecord> accountFrom(const std::optional<Rows>& rows)
{
    if (!rows || rows->count() == 0)
        return std::nullopt;
    return AccountRecord{rows->text(0, 0), rows->text(0, 1), rows->text(0, 2).toUtf8()};
}

// Why a statement failed, for the log: callers tell users only that the
// service is unavailable.
AccountStoreError databaseError(const pg::Connection& db)
{
    return {QStringLiteral("The accounts' database did not answer: %1").arg(db.lastError())};
}

// Guess rows are keyed by this digest instead of the plain key. Reading, writing, clearing and
// account removal must pass the identical string, or they address different rows.
QByteArray keyDigest(const QString& key)
{
    return Crypto::sha256(key.toUtf8());
}

} // namespace

AccountStoreResult<std::optional<AccountRecord>>
PostgresAccountStore::accountByEmail(const QString& normalisedEmail) const
{
    // The match is exact, so the caller must normalise the address the same way as when the
    // account was added.
    const auto rows = m_db->exec("SELECT id, email, password FROM mk_id_accounts WHERE email = $1",
                                 {Param::text(normalisedEmail)});
    if (!rows)
        return databaseError(*m_db);
    return accountFrom(rows);
}

AccountStoreResult<std::optional<AccountRecord>> PostgresAccountStore::account(const QString& id) const
{
    const auto rows = m_db->exec("SELECT id, email, password FROM mk_id_accounts WHERE id = $1", {Param::text(id)});
    if (!rows)
        return databaseError(*m_db);
    return accountFrom(rows);
}

bool PostgresAccountStore::addAccount(const AccountRecord& account)
{
    // False means the insert failed, whatever the reason; a refused row and an unreachable
    // database look the same to the caller.
    return bool(m_db->exec(
        "INSERT INTO mk_id_accounts(id, email, password) VALUES ($1, $2, $3)",
        {Param::text(account.id), Param::text(account.email), Param::text(QString::fromUtf8(account.passwordRecord))}));
}

// Removes an account with the rows that hang on it in one transaction, so a failure midway does
// not leave it half erased. The result says whether the account existed; an unknown id is not an
// error.
AccountStoreResult<bool> PostgresAccountStore::removeAccount(const QString& id)
{
    bool existed = false;
    const bool done = m_db->transaction([&](pg::Connection& c) {
        // RETURNING hands back the e-mail in the same step that deletes the row. It is needed
        // further down, where captures and guesses are found by address, and could not be read
        // afterwards.
        const auto removed = c.exec("DELETE FROM mk_id_accounts WHERE id = $1 RETURNING email", {Param::text(id)});
        if (!removed)
            return false;
        existed = removed->count() > 0;
        const QString email = existed ? removed->text(0, 0) : QString();
        // Order matters: the first two statements find their rows through mk_id_sessions. Were the
        // sessions deleted first, the subqueries would come back empty and the spent and app data
        // tokens would stay behind.
        const char* const removals[] = {
            "DELETE FROM mk_id_spent_refresh_tokens WHERE session_id IN"
            " (SELECT id FROM mk_id_sessions WHERE account_id = $1)",
            "DELETE FROM mk_id_app_data_tokens WHERE session_id IN"
            " (SELECT id FROM mk_id_sessions WHERE account_id = $1)",
            "DELETE FROM mk_id_sessions WHERE account_id = $1",
            "DELETE FROM mk_id_codes WHERE account_id = $1",
            "DELETE FROM mk_id_consents WHERE account_id = $1",
        };
        for (const char* sql : removals)
            if (!c.exec(sql, {Param::text(id)}))
                return false;
        // A capture is the JSON the app sent, naming the account and its
        // e-mail.
        if (!c.exec("DELETE FROM mk_id_captures WHERE body::jsonb ->> 'corvane_account_id' = $1"
                    " OR ($2 <> '' AND lower(body::jsonb ->> 'email') = $2)",
                    {Param::text(id), Param::text(email)}))
            return false;
        // Guesses carry no account id, only the digest of the address, so they can be cleared only
        // when the deleted row supplied one. Without an account this returns true and the other
        // removals still stand.
        return !existed || bool(c.exec("DELETE FROM mk_id_guesses WHERE kind = 'account' AND key_digest = $1",
                                       {Param::bytes(keyDigest(email))}));
    });
    if (!done)
        return databaseError(*m_db);
    return existed;
}

bool PostgresAccountStore::addCode(const QByteArray& digest, const CodeRecord& code)
{
    // The used flag and session_id are left to the table's defaults; claimCode() and
    // setCodeSession() fill them in later.
    return bool(m_db->exec("INSERT INTO mk_id_codes(digest, client_id, app_slug, redirect_uri, challenge, account_id,"
                           " expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                           {Param::bytes(digest), Param::text(code.clientId), Param::text(code.appSlug),
                            Param::text(code.redirectUri), Param::text(code.challenge), Param::text(code.accountId),
                            Param::int64(code.expiresAtMs)}));
}

// Reads a code without spending it. Used and expired codes are returned too, so the caller must
// look at those fields, and must go through claimCode() before acting on the code.
AccountStoreResult<std::optional<CodeRecord>> PostgresAccountStore::code(const QByteArray& digest) const
{
    const auto rows = m_db->exec("SELECT client_id, app_slug, redirect_uri, challenge, account_id, expires_at, used,"
                                 " session_id FROM mk_id_codes WHERE digest = $1",
                                 {Param::bytes(digest)});
    if (!rows)
        return databaseError(*m_db);
    if (rows->count() == 0)
        return std::optional<CodeRecord>();
    CodeRecord c{rows->text(0, 0), rows->text(0, 1),  rows->text(0, 2),       rows->text(0, 3),
                 rows->text(0, 4), rows->int64(0, 5), rows->int64(0, 6) != 0, {}};
    // The session is null until setCodeSession() has run, and sessionId then stays unset.
    if (!rows->isNull(0, 7))
        c.sessionId = rows->int64(0, 7);
    return std::optional<CodeRecord>(c);
}

// Spends a code. When two requests race, PostgreSQL makes the second update wait for the first and
// test NOT used again, so one sees 1 affected row and the other 0. False therefore means already
// used or unknown, while a database failure is an error.
AccountStoreResult<bool> PostgresAccountStore::claimCode(const QByteArray& digest)
{
    const auto done = m_db->exec("UPDATE mk_id_codes SET used = true WHERE digest = $1 AND NOT used",
                                 {Param::bytes(digest)});
    if (!done)
        return databaseError(*m_db);
    return done->affected() == 1;
}

// Links a spent code to the session it opened, so that a replay of the code can lead back to that
// session. True means the statement ran, even if no code had this digest.
bool PostgresAccountStore::setCodeSession(const QByteArray& digest, qint64 sessionId)
{
    return bool(m_db->exec("UPDATE mk_id_codes SET session_id = $2 WHERE digest = $1",
                           {Param::bytes(digest), Param::int64(sessionId)}));
}

// Returns the id the database gave the new row. The session starts without a key; bindKey() sets
// jkt afterwards. The id already in the passed record is ignored.
std::optional<qint64> PostgresAccountStore::addSession(const SessionRecord& s, const QByteArray& casDigest,
                                                       const QByteArray& refreshDigest)
{
    const auto rows = m_db->exec("INSERT INTO mk_id_sessions(account_id, app_slug, cas_digest, cas_expires_at,"
                                 " refresh_digest, refresh_expires_at) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                                 {Param::text(s.accountId), Param::text(s.appSlug), Param::bytes(casDigest),
                                  Param::int64(s.casExpiresAtMs), Param::bytes(refreshDigest),
                                  Param::int64(s.refreshExpiresAtMs)});
    if (!rows || rows->count() != 1)
        return std::nullopt;
    return rows->int64(0, 0);
}

// Shared by both session lookups. The statement must take the digest as $1 and select the seven
// columns in the order read below, so a change to one query has to be made in the other and here.
// Revoked and expired sessions are returned as well; the caller decides what they are worth.
AccountStoreResult<std::optional<SessionRecord>> PostgresAccountStore::sessionWhere(const char* sql,
                                                                                    const QByteArray& digest) const
{
    const auto rows = m_db->exec(sql, {Param::bytes(digest)});
    if (!rows)
        return databaseError(*m_db);
    if (rows->count() == 0)
        return std::optional<SessionRecord>();
    SessionRecord s;
    s.id = rows->int64(0, 0);
    s.accountId = rows->text(0, 1);
    s.appSlug = rows->text(0, 2);
    s.casExpiresAtMs = rows->int64(0, 3);
    s.refreshExpiresAtMs = rows->int64(0, 4);
    // A session not yet bound to a key has a null jkt, which reaches the caller as an empty
    // thumbprint.
    s.keyThumbprint = rows->isNull(0, 5) ? QString() : rows->text(0, 5);
    s.revoked = rows->int64(0, 6) != 0;
    return std::optional<SessionRecord>(s);
}

AccountStoreResult<std::optional<SessionRecord>> PostgresAccountStore::sessionByToken(const QByteArray& casDigest) const
{
    return sessionWhere("SELECT id, account_id, app_slug, cas_expires_at, refresh_expires_at, jkt, revoked"
                        " FROM mk_id_sessions WHERE cas_digest = $1",
                        casDigest);
}

// Finds a session by its current refresh token only. After rotate() the earlier token no longer
// matches here and is found through sessionOfSpentRefreshToken() instead.
AccountStoreResult<std::optional<SessionRecord>>
PostgresAccountStore::sessionByRefreshToken(const QByteArray& refreshDigest) const
{
    return sessionWhere("SELECT id, account_id, app_slug, cas_expires_at, refresh_expires_at, jkt, revoked"
                        " FROM mk_id_sessions WHERE refresh_digest = $1",
                        refreshDigest);
}

// Tells which session a refresh token belonged to before it was rotated away. Nullopt covers both
// a digest that was never spent and a query that failed.
std::optional<qint64> PostgresAccountStore::sessionOfSpentRefreshToken(const QByteArray& refreshDigest) const
{
    const auto rows = m_db->exec("SELECT session_id FROM mk_id_spent_refresh_tokens WHERE digest = $1",
                                 {Param::bytes(refreshDigest)});
    if (!rows || rows->count() == 0)
        return std::nullopt;
    return rows->int64(0, 0);
}

bool PostgresAccountStore::rotate(qint64 sessionId, const QByteArray& spentRefreshDigest, const QByteArray& casDigest,
                                  qint64 casExpiresAtMs, const QByteArray& refreshDigest, qint64 refreshExpiresAtMs)
{
    return m_db->transaction([&](pg::Connection& c) {
        // The spent token's row is the claim: a second rotation with the
        // same token, from any process, fails on its key.
        if (!c.exec("INSERT INTO mk_id_spent_refresh_tokens(digest, session_id) VALUES ($1, $2)",
                    {Param::bytes(spentRefreshDigest), Param::int64(sessionId)}))
            return false;
        // The old digest is also a condition here, so only the session's current token can be
        // rotated. If the session holds token A, rotating A to B records A as spent and stores B;
        // a call with an unrelated token C, or on a revoked session, updates 0 rows.
        const auto updated = c.exec(
            "UPDATE mk_id_sessions SET cas_digest = $2, cas_expires_at = $3, refresh_digest = $4,"
            " refresh_expires_at = $5 WHERE id = $1 AND NOT revoked AND refresh_digest = $6",
            {Param::int64(sessionId), Param::bytes(casDigest), Param::int64(casExpiresAtMs),
             Param::bytes(refreshDigest), Param::int64(refreshExpiresAtMs), Param::bytes(spentRefreshDigest)});
        // Returning false here also gives up the spent-token row inserted above, so a rotation
        // that did not happen does not mark its token as spent.
        return updated && updated->affected() == 1;
    });
}

// The row is kept with its flag set, so lookups still find the session and can report it as
// revoked. Repeating the call does no harm.
bool PostgresAccountStore::revoke(qint64 sessionId)
{
    return bool(m_db->exec("UPDATE mk_id_sessions SET revoked = true WHERE id = $1", {Param::int64(sessionId)}));
}

// The first key wins, because the update applies only while jkt is null. False comes back for a
// session already bound, even to the same thumbprint, for an unknown session and for a failed
// statement.
bool PostgresAccountStore::bindKey(qint64 sessionId, const QString& thumbprint)
{
    const auto done = m_db->exec("UPDATE mk_id_sessions SET jkt = $2 WHERE id = $1 AND jkt IS NULL",
                                 {Param::int64(sessionId), Param::text(thumbprint)});
    return done && done->affected() == 1;
}

// The session id is what lets removeAccount() find these tokens, as the row does not name the
// account.
bool PostgresAccountStore::addAppDataToken(const QByteArray& digest, qint64 sessionId, qint64 expiresAtMs)
{
    return bool(m_db->exec("INSERT INTO mk_id_app_data_tokens(digest, session_id, expires_at) VALUES ($1, $2, $3)",
                           {Param::bytes(digest), Param::int64(sessionId), Param::int64(expiresAtMs)}));
}

// A code that expires at 10:00 is removed by the first purge after 11:00. The outcome is not
// reported; rows left by a failed purge match the next one too.
void PostgresAccountStore::purgeCodes(qint64 nowMs)
{
    // Spent codes stay an hour past their lifetime, so a late replay still
    // finds the session to end.
    m_db->exec("DELETE FROM mk_id_codes WHERE expires_at < $1", {Param::int64(nowMs - 3'600'000)});
}

// Files a sign-in page under two limits, making room by dropping old forms first. With maxPerOwner
// 5 and 5 forms open, 5 - 5 + 1 = 1 oldest form goes and the new one brings the owner back to 5.
// With 3 open the sum is -1, which greatest() turns into 0, so none goes.
bool PostgresAccountStore::addForm(const QByteArray& digest, const PendingFormRecord& form, const QByteArray& owner,
                                   qint64 nowMs, int maxPerOwner, int maxPending)
{
    // Filed one at a time by every process, so the total holds.
    return m_db->transaction([&](pg::Connection& c) {
        // The lock lasts until the transaction ends. Without it two processes could both count one
        // free place and both insert, passing the total.
        if (!c.exec("SELECT pg_advisory_xact_lock($1)", {Param::int64(kFormsLock)}))
            return false;
        // Expired forms go first so they do not count against either limit. The results of these
        // deletions need no check of their own: a failed statement aborts a PostgreSQL
        // transaction, so the insert below then fails too.
        c.exec("DELETE FROM mk_id_forms WHERE expires_at < $1", {Param::int64(nowMs)});
        // Many open pages from one address nobody submits: its oldest give way.
        c.exec("DELETE FROM mk_id_forms WHERE digest IN (SELECT digest FROM mk_id_forms WHERE owner = $1"
               " ORDER BY expires_at LIMIT greatest(0, (SELECT count(*) FROM mk_id_forms WHERE owner = $1) - $2 + 1))",
               {Param::bytes(owner), Param::int64(maxPerOwner)});
        // Past the total, the address holding the most gives its oldest.
        const auto gave = c.exec(
            "DELETE FROM mk_id_forms WHERE (SELECT count(*) FROM mk_id_forms) >= $1 AND digest IN ("
            " SELECT digest FROM mk_id_forms WHERE owner = (SELECT owner FROM mk_id_forms GROUP BY owner"
            "  ORDER BY count(*) DESC, min(expires_at) LIMIT 1) ORDER BY expires_at LIMIT 1)",
            {Param::int64(maxPending)});
        if (gave && gave->affected() > 0)
            qCWarning(lcPostgresAccounts) << "open sign-in pages are at their total: the address holding the most "
                                             "gives its oldest way";
        // The total is tested once more within the insert, since at most one form gave way above.
        // If maxPending is 100 and 103 forms are stored, 102 remain, no row is inserted and the
        // call returns false.
        const auto filed = c.exec(
            "INSERT INTO mk_id_forms(digest, client_id, state, challenge, provider, expires_at, owner)"
            " SELECT $1, $2, $3, $4, $5, $6, $7 WHERE (SELECT count(*) FROM mk_id_forms) < $8",
            {Param::bytes(digest), Param::text(form.clientId), Param::text(form.state), Param::text(form.challenge),
             Param::text(form.providerHint), Param::int64(form.expiresAtMs), Param::bytes(owner),
             Param::int64(maxPending)});
        return filed && filed->affected() == 1;
    });
}

// Reads and deletes the form in one statement, so of two submissions of the same page only one
// gets the record. Expiry is not tested here; the caller must compare the returned time.
AccountStoreResult<std::optional<PendingFormRecord>> PostgresAccountStore::takeForm(const QByteArray& digest)
{
    const auto rows = m_db->exec("DELETE FROM mk_id_forms WHERE digest = $1"
                                 " RETURNING client_id, state, challenge, provider, expires_at",
                                 {Param::bytes(digest)});
    if (!rows)
        return databaseError(*m_db);
    if (rows->count() == 0)
        return std::optional<PendingFormRecord>();
    return std::optional<PendingFormRecord>(
        PendingFormRecord{rows->text(0, 0), rows->text(0, 1), rows->text(0, 2), rows->text(0, 3), rows->int64(0, 4)});
}

// Lets a proof id through once until its time has passed. With forget_after 1000, a repeat at
// second 1000 returns no row and is refused, while at 1001 the row is taken over and the id
// admitted again. Times are in seconds here, unlike the milliseconds used elsewhere in this class.
AccountStoreResult<bool> PostgresAccountStore::admitProofId(const QString& jti, qint64 forgetAfterSeconds,
                                                            qint64 nowSeconds)
{
    // Each store object purges at most once a minute. This only keeps the table small: the insert
    // below checks expiry itself, so a late or failed purge does not change who is admitted.
    if (nowSeconds - m_lastProofPurge >= 60) {
        m_lastProofPurge = nowSeconds;
        m_db->exec("DELETE FROM mk_id_proof_ids WHERE forget_after < $1", {Param::int64(nowSeconds)});
    }
    // A row comes back only when the id is new here or its earlier proof
    // has expired.
    const auto rows = m_db->exec("INSERT INTO mk_id_proof_ids(jti, forget_after) VALUES ($1, $2)"
                                 " ON CONFLICT (jti) DO UPDATE SET forget_after = EXCLUDED.forget_after"
                                 " WHERE mk_id_proof_ids.forget_after < $3 RETURNING 1",
                                 {Param::text(jti), Param::int64(forgetAfterSeconds), Param::int64(nowSeconds)});
    if (!rows)
        return databaseError(*m_db);
    return rows->count() == 1;
}

AccountStoreResult<GuessRecord> PostgresAccountStore::guesses(const QString& kind, const QString& key) const
{
    const auto rows = m_db->exec("SELECT failures, last_at, next_try_at FROM mk_id_guesses"
                                 " WHERE kind = $1 AND key_digest = $2",
                                 {Param::text(kind), Param::bytes(keyDigest(key))});
    if (!rows)
        return databaseError(*m_db);
    // A key without a row has no recorded failures, so a default record is returned instead of an
    // error.
    if (rows->count() == 0)
        return GuessRecord{};
    return GuessRecord{int(rows->int64(0, 0)), rows->int64(0, 1), rows->int64(0, 2)};
}

// Writes the record as given, replacing any earlier one. The failure count is a total and not an
// increment, so the caller reads guesses() first and adds to it.
bool PostgresAccountStore::setGuesses(const QString& kind, const QString& key, const GuessRecord& record)
{
    return bool(
        m_db->exec("INSERT INTO mk_id_guesses(kind, key_digest, failures, last_at, next_try_at)"
                   " VALUES ($1, $2, $3::integer, $4, $5) ON CONFLICT (kind, key_digest) DO UPDATE SET"
                   " failures = EXCLUDED.failures, last_at = EXCLUDED.last_at, next_try_at = EXCLUDED.next_try_at",
                   {Param::text(kind), Param::bytes(keyDigest(key)), Param::int64(record.failures),
                    Param::int64(record.lastMs), Param::int64(record.nextTryMs)}));
}

void PostgresAccountStore::clearGuesses(const QString& kind, const QString& key)
{
    m_db->exec("DELETE FROM mk_id_guesses WHERE kind = $1 AND key_digest = $2",
               {Param::text(kind), Param::bytes(keyDigest(key))});
}

// Age is counted from the last recorded attempt, so a key that is still being tried keeps its row.
void PostgresAccountStore::forgetGuessesBefore(qint64 beforeMs)
{
    m_db->exec("DELETE FROM mk_id_guesses WHERE last_at < $1", {Param::int64(beforeMs)});
}

bool PostgresAccountStore::recordConsent(const ConsentRecord& consent, qint64 nowMs)
{
    // A plain insert with no conflict clause: a later consent does not overwrite an earlier one.
    // The wording itself is stored beside its version.
    return bool(m_db->exec("INSERT INTO mk_id_consents(account_id, kind, version, surface, verbatim_text, recorded_at)"
                           " VALUES ($1, $2, $3, $4, $5, $6)",
                           {Param::text(consent.accountId), Param::text(consent.kind), Param::text(consent.version),
                            Param::text(consent.surface), Param::text(consent.verbatimText), Param::int64(nowMs)}));
}

// The trim goes by id: with a limit of 100000, a new row with id 100005 removes ids up to 5. Gaps
// in the ids mean that fewer rows may remain. The bytes must be valid JSON, because
// removeAccount() casts stored bodies to jsonb and one bad body would fail that statement.
bool PostgresAccountStore::recordCapture(const QByteArray& json, qint64 nowMs)
{
    // One statement: the new row and the trim go together, whichever
    // process writes.
    return bool(
        m_db->exec("WITH added AS (INSERT INTO mk_id_captures(body, recorded_at) VALUES ($1, $2) RETURNING id)"
                   " DELETE FROM mk_id_captures WHERE id <= (SELECT id FROM added) - $3",
                   {Param::text(QString::fromUtf8(json)), Param::int64(nowMs), Param::int64(m_maxStoredCaptures)}));
}

} // namespace mk
