/*
 * Keeps accounts, authorization codes, sessions, open sign-in forms, proof ids and guess counts in
 * one SQLite database. open() vets the file and applies the schema before it hands out a store;
 * after that, methods prepare a Statement, bind values and step it. Lookups that return an
 * AccountStoreResult tell a missing row from a failed read. One-time steps rest on a conditional
 * write followed by sqlite3_changes(), which shows whether this call took effect, while rotate()
 * and removeAccount() group their writes in a transaction.
 */
#include "cloud/identity/SqliteAccountStore.h"

#include "cloud/files/OwnerOnlyFile.h"
#include "platform/Crypto.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk {

Q_LOGGING_CATEGORY(lcAccountStore, "mk.identity.store")

namespace {

// Stamped into the database header by open(), which refuses a file bearing any other non-zero
// value. Changing this number would therefore make it refuse existing stores.
constexpr int applicationId = 0x4d6b4964; // "MkId"

// Runs at each open, so the statements must stand being repeated. IF NOT EXISTS leaves an existing
// table as it is, so a column added here does not reach a store already made. Times are in
// milliseconds, but in seconds in proof_ids.
const char* const schemaSql =
    "CREATE TABLE IF NOT EXISTS accounts("
    "  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS codes("
    "  digest BLOB PRIMARY KEY, client_id TEXT NOT NULL, app_slug TEXT NOT NULL, redirect_uri TEXT NOT NULL,"
    "  challenge TEXT NOT NULL, account_id TEXT NOT NULL, expires_at INTEGER NOT NULL,"
    "  used INTEGER NOT NULL DEFAULT 0, session_id INTEGER);"
    "CREATE TABLE IF NOT EXISTS sessions("
    "  id INTEGER PRIMARY KEY, account_id TEXT NOT NULL, app_slug TEXT NOT NULL,"
    "  cas_digest BLOB NOT NULL UNIQUE, cas_expires_at INTEGER NOT NULL,"
    "  refresh_digest BLOB NOT NULL UNIQUE, refresh_expires_at INTEGER NOT NULL,"
    "  jkt TEXT, revoked INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS spent_refresh_tokens(digest BLOB PRIMARY KEY, session_id INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS app_data_tokens("
    "  digest BLOB PRIMARY KEY, session_id INTEGER NOT NULL, expires_at INTEGER NOT NULL);"
    // Open sign-in pages live minutes: the table of a store that kept them
    // without their owner goes, with what it held.
    "DROP TABLE IF EXISTS forms;"
    "CREATE TABLE IF NOT EXISTS pending_forms("
    "  digest BLOB PRIMARY KEY, client_id TEXT NOT NULL, state TEXT NOT NULL, challenge TEXT NOT NULL,"
    "  provider TEXT NOT NULL, expires_at INTEGER NOT NULL, owner BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS pending_forms_owner ON pending_forms(owner, expires_at);"
    "CREATE TABLE IF NOT EXISTS proof_ids(jti TEXT PRIMARY KEY, forget_after INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS proof_ids_forget ON proof_ids(forget_after);"
    "CREATE TABLE IF NOT EXISTS guesses("
    "  kind TEXT NOT NULL, key_digest BLOB NOT NULL, failures INTEGER NOT NULL, last_at INTEGER NOT NULL,"
    "  next_try_at INTEGER NOT NULL, PRIMARY KEY (kind, key_digest)) WITHOUT ROWID;";

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    // A failed prepare leaves the handle null and the object usable: SQLite refuses binds on it,
    // row() and run() give false, and finalising null does nothing. Callers can therefore chain
    // binds and check once, after stepping.
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            qCWarning(lcAccountStore) << "cannot prepare a statement:" << sqlite3_errmsg(db);
            m_st = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 is gone when this returns. Parameters
    // count from 1, while the columns read below count from 0.
    Statement& bind(int i, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, const QByteArray& blob)
    {
        // A null pointer would bind NULL, which the NOT NULL columns refuse; the empty literal
        // with length 0 binds an empty blob instead.
        sqlite3_bind_blob(m_st, i, blob.isEmpty() ? "" : blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, qint64 value)
    {
        sqlite3_bind_int64(m_st, i, value);
        return *this;
    }
    Statement& bindNull(int i)
    {
        sqlite3_bind_null(m_st, i);
        return *this;
    }

    // True while a row is there.
    bool row()
    {
        if (!m_st) {
            m_failed = true;
            return false;
        }
        const int rc = sqlite3_step(m_st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            qCWarning(lcAccountStore) << "a statement failed:" << sqlite3_errstr(rc);
            m_failed = true;
        }
        return rc == SQLITE_ROW;
    }
    // The statement could not be prepared or a step failed: no row is not
    // an answer then.
    bool failed() const { return m_failed; }
    // True when the statement ran to its end.
    bool run()
    {
        if (!m_st)
            return false;
        // Meant for statements that yield no rows: SQLITE_ROW counts as a failure here. Success
        // does not mean that a row changed.
        const int rc = sqlite3_step(m_st);
        if (rc != SQLITE_DONE)
            qCWarning(lcAccountStore) << "a statement failed:" << sqlite3_errstr(rc);
        return rc == SQLITE_DONE;
    }

    // Copies out of SQLite's buffer, which lasts only until the next step or the finalise. NULL
    // comes back as an empty string, so where the difference matters ask isNull() first.
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, i)),
                                 sqlite3_column_bytes(m_st, i));
    }
    QByteArray blob(int i) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, i)), sqlite3_column_bytes(m_st, i));
    }
    qint64 integer(int i) const { return sqlite3_column_int64(m_st, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_st, i) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_st = nullptr;
    bool m_failed = false;
};

AccountStoreError storeError()
{
    return {QStringLiteral("The account store could not be read.")};
}

OwnerOnlyFileTexts fileTexts()
{
    return {QStringLiteral("cannot open the account store %1"),
            QStringLiteral("the account store %1 is not a regular file"),
            QStringLiteral("the account store %1 belongs to another user"),
            QStringLiteral("cannot restrict the account store %1 to its owner")};
}

// Column numbers follow the SELECT list in sessionColumns: change the two together. A NULL jkt
// becomes a null thumbprint, meaning no key is bound yet.
SessionRecord readSession(const Statement& st)
{
    SessionRecord s;
    s.id = st.integer(0);
    s.accountId = st.text(1);
    s.appSlug = st.text(2);
    s.casExpiresAtMs = st.integer(3);
    s.refreshExpiresAtMs = st.integer(4);
    s.keyThumbprint = st.isNull(5) ? QString() : st.text(5);
    s.revoked = st.integer(6) != 0;
    return s;
}

constexpr const char* accountColumns = "SELECT id, email, password FROM accounts ";

AccountRecord readAccount(const Statement& st)
{
    return {st.text(0), st.text(1), st.text(2).toUtf8()};
}

constexpr const char* sessionColumns =
    "SELECT id, account_id, app_slug, cas_expires_at, refresh_expires_at, jkt, revoked FROM sessions ";

} // namespace

// Returns null on failure, with the reason in why; both pointers may be null. damaged becomes true
// when what lies at the path is refused as a store, and stays false when opening or setting up
// fails, so a caller can tell the two apart.
std::unique_ptr<SqliteAccountStore> SqliteAccountStore::open(const QString& file, QString* why, bool* damaged)
{
    if (damaged)
        *damaged = false;
    const auto fail = [&](const QString& reason) -> std::unique_ptr<SqliteAccountStore> {
        qCWarning(lcAccountStore).noquote() << reason;
        if (why)
            *why = reason;
        return nullptr;
    };
    const auto spoilt = [&](const QString& reason) {
        if (damaged)
            *damaged = true;
        return fail(reason);
    };
    if (!file.isEmpty()) {
        const QFileInfo there(file);
        // exists() is false for a dangling link, hence the separate isSymLink(). A link is refused
        // even when its target is a regular file.
        if ((there.exists() || there.isSymLink()) && (there.isSymLink() || !there.isFile()))
            return spoilt(QStringLiteral("the account store %1 is not a regular file").arg(file));
    }
    QString problem;
    sqlite3* db = openOwnerOnlyDatabase(file, fileTexts(), &problem);
    if (!db)
        return fail(problem);
    // The store owns the connection from here, so the early returns below close it. The queries
    // sit in inner blocks because sqlite3_close() refuses while a statement is open.
    std::unique_ptr<SqliteAccountStore> store(new SqliteAccountStore(db));
    {
        Statement idQuery(db, "PRAGMA application_id");
        // A new database reports 0 and is accepted. -1 stands for an answer that could not be
        // read, and is refused.
        const qint64 existing = idQuery.row() ? idQuery.integer(0) : -1;
        if (existing != 0 && existing != applicationId)
            return spoilt(QStringLiteral("%1 is not an account store").arg(file));
    }
    // A few pages: read whole before a sign-in trusts them.
    {
        Statement check(db, "PRAGMA quick_check(1)");
        const QString verdict = check.row() ? check.text(0) : QString::fromUtf8(sqlite3_errmsg(db));
        if (verdict != QLatin1String("ok"))
            return spoilt(QStringLiteral("the account store %1 is damaged (%2)").arg(file, verdict));
    }
    // The application id is written last: a setup cut short leaves 0 in a new file, and the next
    // open accepts that and repeats the schema.
    if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=NORMAL") ||
        !store->exec(schemaSql) ||
        !store->exec(("PRAGMA application_id=" + QByteArray::number(applicationId)).constData()))
        return fail(
            QStringLiteral("cannot set up the account store %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    return store;
}

SqliteAccountStore::~SqliteAccountStore()
{
    sqlite3_close(m_db);
}

bool SqliteAccountStore::exec(const char* sql) const
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

AccountStoreResult<std::optional<AccountRecord>>
SqliteAccountStore::accountByEmail(const QString& normalisedEmail) const
{
    return accountWhere("WHERE email = ?1", normalisedEmail);
}

AccountStoreResult<std::optional<AccountRecord>> SqliteAccountStore::account(const QString& id) const
{
    return accountWhere("WHERE id = ?1", id);
}

// The condition is pasted into the SQL, so it must be fixed text; value is bound. An error means
// the read failed, an empty optional that no such account exists.
AccountStoreResult<std::optional<AccountRecord>> SqliteAccountStore::accountWhere(const char* condition,
                                                                                  const QString& value) const
{
    Statement st(m_db, (QByteArray(accountColumns) + condition).constData());
    st.bind(1, value);
    if (!st.row()) {
        if (st.failed())
            return storeError();
        return std::optional<AccountRecord>();
    }
    return std::optional<AccountRecord>(readAccount(st));
}

std::vector<AccountRecord> SqliteAccountStore::allAccounts() const
{
    std::vector<AccountRecord> out;
    Statement st(m_db, (QByteArray(accountColumns) + "ORDER BY id").constData());
    while (st.row())
        out.push_back(readAccount(st));
    return out;
}

// The UNIQUE e-mail column settles a race between two requests for one address: the second insert
// fails and gives false. A duplicate id or a store failure gives false as well.
bool SqliteAccountStore::addAccount(const AccountRecord& account)
{
    Statement st(m_db, "INSERT INTO accounts(id, email, password) VALUES (?1, ?2, ?3)");
    st.bind(1, account.id).bind(2, account.email).bind(3, QString::fromUtf8(account.passwordRecord));
    return st.run();
}

// Looks the account up first because its e-mail is needed to find the guess counts. False means no
// account was there, though leftover rows under that id are still cleared.
AccountStoreResult<bool> SqliteAccountStore::removeAccount(const QString& id)
{
    const auto found = account(id);
    if (!found.ok())
        return found.error();
    if (!exec("BEGIN IMMEDIATE"))
        return storeError();
    // Order matters: the two token tables find their rows through sessions, so they must be
    // emptied before the sessions go.
    const char* const removals[] = {
        "DELETE FROM spent_refresh_tokens WHERE session_id IN (SELECT id FROM sessions WHERE account_id = ?1)",
        "DELETE FROM app_data_tokens WHERE session_id IN (SELECT id FROM sessions WHERE account_id = ?1)",
        "DELETE FROM sessions WHERE account_id = ?1",
        "DELETE FROM codes WHERE account_id = ?1",
        "DELETE FROM accounts WHERE id = ?1",
    };
    bool done = true;
    for (const char* sql : removals) {
        Statement st(m_db, sql);
        st.bind(1, id);
        done = done && st.run();
    }
    if (done && *found) {
        // Guess rows hold a digest of their key, which for this kind is the e-mail, so the same
        // digest is made here.
        Statement guessed(m_db, "DELETE FROM guesses WHERE kind = 'account' AND key_digest = ?1");
        guessed.bind(1, Crypto::sha256((*found)->email.toUtf8()));
        done = guessed.run();
    }
    if (done && exec("COMMIT"))
        return found->has_value();
    exec("ROLLBACK");
    return storeError();
}

bool SqliteAccountStore::addCode(const QByteArray& digest, const CodeRecord& code)
{
    Statement st(m_db,
                 "INSERT INTO codes(digest, client_id, app_slug, redirect_uri, challenge, account_id, expires_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, digest)
        .bind(2, code.clientId)
        .bind(3, code.appSlug)
        .bind(4, code.redirectUri)
        .bind(5, code.challenge)
        .bind(6, code.accountId)
        .bind(7, code.expiresAtMs);
    return st.run();
}

// Returns a used or expired code as well, so the caller must check both; sessionId stays empty
// until setCodeSession() has run.
AccountStoreResult<std::optional<CodeRecord>> SqliteAccountStore::code(const QByteArray& digest) const
{
    Statement st(m_db, "SELECT client_id, app_slug, redirect_uri, challenge, account_id, expires_at, used, session_id "
                       "FROM codes WHERE digest = ?1");
    st.bind(1, digest);
    if (!st.row()) {
        if (st.failed())
            return storeError();
        return std::optional<CodeRecord>();
    }
    CodeRecord c{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.integer(5), st.integer(6) != 0, {}};
    if (!st.isNull(7))
        c.sessionId = st.integer(7);
    return std::optional<CodeRecord>(c);
}

// Testing and setting used in one UPDATE lets just one of two simultaneous exchanges win: the
// first changes 1 row, the second 0. False thus means used already or unknown; expiry is not
// looked at.
AccountStoreResult<bool> SqliteAccountStore::claimCode(const QByteArray& digest)
{
    Statement st(m_db, "UPDATE codes SET used = 1 WHERE digest = ?1 AND used = 0");
    st.bind(1, digest);
    if (!st.run())
        return storeError();
    return sqlite3_changes(m_db) == 1;
}

bool SqliteAccountStore::setCodeSession(const QByteArray& digest, qint64 sessionId)
{
    Statement st(m_db, "UPDATE codes SET session_id = ?2 WHERE digest = ?1");
    st.bind(1, digest).bind(2, sessionId);
    return st.run();
}

// Ignores the id, thumbprint and revoked flag in s: SQLite assigns the id returned below, and the
// new row starts unrevoked, with no key until bindKey().
std::optional<qint64> SqliteAccountStore::addSession(const SessionRecord& s, const QByteArray& casDigest,
                                                     const QByteArray& refreshDigest)
{
    Statement st(m_db, "INSERT INTO sessions(account_id, app_slug, cas_digest, cas_expires_at, refresh_digest, "
                       "refresh_expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.bind(1, s.accountId)
        .bind(2, s.appSlug)
        .bind(3, casDigest)
        .bind(4, s.casExpiresAtMs)
        .bind(5, refreshDigest)
        .bind(6, s.refreshExpiresAtMs);
    if (!st.run())
        return std::nullopt;
    return sqlite3_last_insert_rowid(m_db);
}

AccountStoreResult<std::optional<SessionRecord>> SqliteAccountStore::sessionByToken(const QByteArray& casDigest) const
{
    return sessionWhere("WHERE cas_digest = ?1", casDigest);
}

AccountStoreResult<std::optional<SessionRecord>>
SqliteAccountStore::sessionByRefreshToken(const QByteArray& refreshDigest) const
{
    return sessionWhere("WHERE refresh_digest = ?1", refreshDigest);
}

// Matches on the digest alone, so revoked and expired sessions come back too and callers must look
// at those fields.
AccountStoreResult<std::optional<SessionRecord>> SqliteAccountStore::sessionWhere(const char* condition,
                                                                                  const QByteArray& digest) const
{
    Statement st(m_db, (QByteArray(sessionColumns) + condition).constData());
    st.bind(1, digest);
    if (!st.row()) {
        if (st.failed())
            return storeError();
        return std::optional<SessionRecord>();
    }
    return std::optional<SessionRecord>(readSession(st));
}

// rotate() files the tokens it replaces in this table, so a hit means an already exchanged refresh
// token is being shown again.
std::optional<qint64> SqliteAccountStore::sessionOfSpentRefreshToken(const QByteArray& refreshDigest) const
{
    Statement st(m_db, "SELECT session_id FROM spent_refresh_tokens WHERE digest = ?1");
    st.bind(1, refreshDigest);
    if (!st.row())
        return std::nullopt;
    return st.integer(0);
}

// Swaps both of a session's tokens and records the old refresh token as spent, all or nothing. Two
// calls with the same token cannot both succeed: after the first, the digest no longer matches the
// session.
bool SqliteAccountStore::rotate(qint64 sessionId, const QByteArray& spentRefreshDigest, const QByteArray& casDigest,
                                qint64 casExpiresAtMs, const QByteArray& refreshDigest, qint64 refreshExpiresAtMs)
{
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    Statement spent(m_db, "INSERT INTO spent_refresh_tokens(digest, session_id) VALUES (?1, ?2)");
    spent.bind(1, spentRefreshDigest).bind(2, sessionId);
    // Only the token the session holds now is spent: one it held before, or
    // another session's, rotates nothing.
    Statement update(m_db, "UPDATE sessions SET cas_digest = ?2, cas_expires_at = ?3, refresh_digest = ?4, "
                           "refresh_expires_at = ?5 WHERE id = ?1 AND revoked = 0 AND refresh_digest = ?6");
    update.bind(1, sessionId)
        .bind(2, casDigest)
        .bind(3, casExpiresAtMs)
        .bind(4, refreshDigest)
        .bind(5, refreshExpiresAtMs)
        .bind(6, spentRefreshDigest);
    // An UPDATE that matches no session still runs without error, so the count must be 1;
    // committing otherwise would record a token as spent that nothing replaced.
    if (spent.run() && update.run() && sqlite3_changes(m_db) == 1 && exec("COMMIT"))
        return true;
    exec("ROLLBACK");
    return false;
}

// Keeps the row, so lookups by token still find the session and show it as revoked. Repeating the
// call changes nothing more.
bool SqliteAccountStore::revoke(qint64 sessionId)
{
    Statement st(m_db, "UPDATE sessions SET revoked = 1 WHERE id = ?1");
    st.bind(1, sessionId);
    return st.run();
}

// The first key wins: once jkt is set, no row matches and the answer is false, even for the same
// thumbprint.
bool SqliteAccountStore::bindKey(qint64 sessionId, const QString& thumbprint)
{
    Statement st(m_db, "UPDATE sessions SET jkt = ?2 WHERE id = ?1 AND jkt IS NULL");
    st.bind(1, sessionId).bind(2, thumbprint);
    return st.run() && sqlite3_changes(m_db) == 1;
}

bool SqliteAccountStore::addAppDataToken(const QByteArray& digest, qint64 sessionId, qint64 expiresAtMs)
{
    Statement st(m_db, "INSERT INTO app_data_tokens(digest, session_id, expires_at) VALUES (?1, ?2, ?3)");
    st.bind(1, digest).bind(2, sessionId).bind(3, expiresAtMs);
    return st.run();
}

void SqliteAccountStore::purgeCodes(qint64 nowMs)
{
    // Spent codes stay an hour past their lifetime, so a late replay still
    // finds the session to end.
    Statement st(m_db, "DELETE FROM codes WHERE expires_at < ?1");
    st.bind(1, nowMs - 3'600'000);
    st.run();
}

// Clears expired forms first, so that dead ones do not push out live ones, then trims the owner's,
// then the total, and only then inserts.
bool SqliteAccountStore::addForm(const QByteArray& digest, const PendingFormRecord& form, const QByteArray& owner,
                                 qint64 nowMs, int maxPerOwner, int maxPending)
{
    Statement expired(m_db, "DELETE FROM pending_forms WHERE expires_at < ?1");
    expired.bind(1, nowMs);
    expired.run();
    // Many open pages from one address nobody submits: its oldest give way.
    Statement oldest(m_db, "DELETE FROM pending_forms WHERE digest IN (SELECT digest FROM pending_forms"
                           " WHERE owner = ?1 ORDER BY expires_at"
                           " LIMIT max(0, (SELECT count(*) FROM pending_forms WHERE owner = ?1) - ?2 + 1))");
    // The limit leaves room for the new form: with 32 held and maxPerOwner 32 it is 32 - 32 + 1 =
    // 1, leaving 31. With 10 held it would be -21, which max() raises to 0, since SQLite takes a
    // negative LIMIT as none.
    oldest.bind(1, owner).bind(2, qint64(maxPerOwner));
    oldest.run();
    // Past the total, the address holding the most gives its oldest.
    Statement most(m_db,
                   "DELETE FROM pending_forms WHERE (SELECT count(*) FROM pending_forms) >= ?1 AND digest IN ("
                   " SELECT digest FROM pending_forms WHERE owner = (SELECT owner FROM pending_forms"
                   "  GROUP BY owner ORDER BY count(*) DESC, min(expires_at) LIMIT 1) ORDER BY expires_at LIMIT 1)");
    // Removes at most one form. Owners with equal counts are told apart by whose form expires
    // first.
    most.bind(1, qint64(maxPending));
    if (most.run() && sqlite3_changes(m_db) > 0)
        qCWarning(lcAccountStore) << "open sign-in pages are at their total: the address holding the most gives its "
                                     "oldest way";
    // Inserts only while there is room, so the total holds even if the deletes above failed; false
    // then tells the caller.
    Statement st(m_db, "INSERT INTO pending_forms(digest, client_id, state, challenge, provider, expires_at, owner)"
                       " SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE (SELECT count(*) FROM pending_forms) < ?8");
    st.bind(1, digest)
        .bind(2, form.clientId)
        .bind(3, form.state)
        .bind(4, form.challenge)
        .bind(5, form.providerHint)
        .bind(6, form.expiresAtMs)
        .bind(7, owner)
        .bind(8, qint64(maxPending));
    return st.run() && sqlite3_changes(m_db) == 1;
}

// The delete decides who gets the form, so one posted twice is handed out once. expires_at is
// returned unchecked for the caller to judge.
AccountStoreResult<std::optional<PendingFormRecord>> SqliteAccountStore::takeForm(const QByteArray& digest)
{
    Statement st(m_db, "SELECT client_id, state, challenge, provider, expires_at FROM pending_forms WHERE digest = ?1");
    st.bind(1, digest);
    if (!st.row()) {
        if (st.failed())
            return storeError();
        return std::optional<PendingFormRecord>();
    }
    PendingFormRecord form{st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4)};
    Statement taken(m_db, "DELETE FROM pending_forms WHERE digest = ?1");
    taken.bind(1, digest);
    if (!taken.run())
        return storeError();
    // Taken by another request meanwhile.
    if (sqlite3_changes(m_db) != 1)
        return std::optional<PendingFormRecord>();
    return std::optional<PendingFormRecord>(form);
}

// True means the id is admitted. With forget_after 1000, a repeat at second 1000 is refused, as
// 1000 < 1000 is false, and one at 1001 is admitted and renews the row.
AccountStoreResult<bool> SqliteAccountStore::admitProofId(const QString& jti, qint64 forgetAfterSeconds,
                                                          qint64 nowSeconds)
{
    std::lock_guard lock(m_proofMutex);
    // Purges at most once a minute. Rows left over do not matter, as the insert below tests their
    // time itself.
    if (nowSeconds - m_lastProofPurge >= 60) {
        m_lastProofPurge = nowSeconds;
        Statement purge(m_db, "DELETE FROM proof_ids WHERE forget_after < ?1");
        purge.bind(1, nowSeconds);
        purge.run();
    }
    // A row changes only when the id is new here or its earlier proof has
    // expired.
    Statement st(m_db, "INSERT INTO proof_ids(jti, forget_after) VALUES (?1, ?2)"
                       " ON CONFLICT (jti) DO UPDATE SET forget_after = excluded.forget_after"
                       " WHERE proof_ids.forget_after < ?3");
    st.bind(1, jti).bind(2, forgetAfterSeconds).bind(3, nowSeconds);
    if (!st.run())
        return storeError();
    return sqlite3_changes(m_db) == 1;
}

// Keys are stored as digests, so the table shows no e-mail or address in plain. A key without a
// row yields a default GuessRecord, not an error.
AccountStoreResult<GuessRecord> SqliteAccountStore::guesses(const QString& kind, const QString& key) const
{
    Statement st(m_db, "SELECT failures, last_at, next_try_at FROM guesses WHERE kind = ?1 AND key_digest = ?2");
    st.bind(1, kind).bind(2, Crypto::sha256(key.toUtf8()));
    if (!st.row()) {
        if (st.failed())
            return storeError();
        return GuessRecord{};
    }
    return GuessRecord{int(st.integer(0)), st.integer(1), st.integer(2)};
}

// Replaces the whole row and adds nothing to the old count, so record.failures must be the new
// total.
bool SqliteAccountStore::setGuesses(const QString& kind, const QString& key, const GuessRecord& record)
{
    Statement st(m_db, "INSERT OR REPLACE INTO guesses(kind, key_digest, failures, last_at, next_try_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)");
    st.bind(1, kind)
        .bind(2, Crypto::sha256(key.toUtf8()))
        .bind(3, qint64(record.failures))
        .bind(4, record.lastMs)
        .bind(5, record.nextTryMs);
    return st.run();
}

void SqliteAccountStore::clearGuesses(const QString& kind, const QString& key)
{
    Statement st(m_db, "DELETE FROM guesses WHERE kind = ?1 AND key_digest = ?2");
    st.bind(1, kind).bind(2, Crypto::sha256(key.toUtf8()));
    st.run();
}

// Goes by last_at across all kinds and ignores next_try_at, so beforeMs must lie further back than
// the longest delay in use, or a running delay is dropped.
void SqliteAccountStore::forgetGuessesBefore(qint64 beforeMs)
{
    Statement st(m_db, "DELETE FROM guesses WHERE last_at < ?1");
    st.bind(1, beforeMs);
    st.run();
}

} // namespace mk
