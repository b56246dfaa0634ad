/*
 * Creates or upgrades the server-state tables in a single transaction. ensure() takes a
 * database-wide lock, reads the version recorded for this component, runs the SQL steps above that
 * version in array order, and records kVersion last. The recorded version alone decides which
 * steps run, so the tables and that row have to change together. A version newer than kVersion
 * stops the work before any step has run.
 */
#include "cloud/postgres/ServerStateSchema.h"

#include "cloud/postgres/PgConnection.h"

#include <QLoggingCategory>
#include <iterator>

namespace mk::pg {

namespace {

Q_LOGGING_CATEGORY(lcSchema, "mk.postgres")

// "MkSt": apart from the document tables' lock, so neither waits on the other.
constexpr qint64 schemaLock = 0x4d6b5374;

// Step N takes the tables from version N-1 to N. Steps are only ever added.
const char* const steps[] = {
    // 1: everything that lived in the key folder, and what lived in memory.
    "CREATE TABLE mk_signing_key("
    "  id integer PRIMARY KEY CHECK (id = 1), pkcs8 bytea NOT NULL, created_at bigint NOT NULL);"
    "CREATE TABLE mk_auth_sessions("
    "  digest bytea PRIMARY KEY, uid text NOT NULL, claims text NOT NULL, auth_time bigint NOT NULL,"
    "  rotated_to bytea, forget_after bigint NOT NULL DEFAULT 0);"
    "CREATE INDEX mk_auth_sessions_forget ON mk_auth_sessions(forget_after) WHERE forget_after > 0;"
    "CREATE TABLE mk_id_accounts(id text PRIMARY KEY, email text NOT NULL UNIQUE, password text NOT NULL);"
    "CREATE TABLE mk_id_codes("
    "  digest bytea PRIMARY KEY, client_id text NOT NULL, app_slug text NOT NULL, redirect_uri text NOT NULL,"
    "  challenge text NOT NULL, account_id text NOT NULL, expires_at bigint NOT NULL,"
    "  used boolean NOT NULL DEFAULT false, session_id bigint);"
    "CREATE INDEX mk_id_codes_expiry ON mk_id_codes(expires_at);"
    "CREATE TABLE mk_id_sessions("
    "  id bigserial PRIMARY KEY, account_id text NOT NULL, app_slug text NOT NULL,"
    "  cas_digest bytea NOT NULL UNIQUE, cas_expires_at bigint NOT NULL,"
    "  refresh_digest bytea NOT NULL UNIQUE, refresh_expires_at bigint NOT NULL,"
    "  jkt text, revoked boolean NOT NULL DEFAULT false);"
    "CREATE TABLE mk_id_spent_refresh_tokens(digest bytea PRIMARY KEY, session_id bigint NOT NULL);"
    "CREATE TABLE mk_id_app_data_tokens("
    "  digest bytea PRIMARY KEY, session_id bigint NOT NULL, expires_at bigint NOT NULL);"
    "CREATE TABLE mk_id_forms("
    "  digest bytea PRIMARY KEY, client_id text NOT NULL, state text NOT NULL, challenge text NOT NULL,"
    "  provider text NOT NULL, expires_at bigint NOT NULL);"
    "CREATE INDEX mk_id_forms_expiry ON mk_id_forms(expires_at);"
    "CREATE TABLE mk_id_proof_ids(jti text PRIMARY KEY, forget_after bigint NOT NULL);"
    "CREATE INDEX mk_id_proof_ids_forget ON mk_id_proof_ids(forget_after);"
    "CREATE TABLE mk_id_guesses("
    "  kind text NOT NULL, key_digest bytea NOT NULL, failures integer NOT NULL, last_at bigint NOT NULL,"
    "  next_try_at bigint NOT NULL, PRIMARY KEY (kind, key_digest));"
    "CREATE TABLE mk_id_consents("
    "  id bigserial PRIMARY KEY, account_id text NOT NULL, kind text NOT NULL, version text NOT NULL,"
    "  surface text NOT NULL, verbatim_text text NOT NULL, recorded_at bigint NOT NULL);"
    "CREATE TABLE mk_id_captures(id bigserial PRIMARY KEY, body text NOT NULL, recorded_at bigint NOT NULL);",
    // 2: open sign-in pages know the address (a digest) they were given to,
    // so each address is capped on its own.
    "ALTER TABLE mk_id_forms ADD COLUMN owner bytea NOT NULL DEFAULT ''::bytea;"
    "CREATE INDEX mk_id_forms_owner ON mk_id_forms(owner, expires_at);",
    // 3: a replaced refresh token keeps when it was replaced and its
    // successor, sealed, so a repeated refresh gets the same answer.
    "ALTER TABLE mk_auth_sessions ADD COLUMN rotated_at bigint NOT NULL DEFAULT 0,"
    "  ADD COLUMN sealed_successor bytea;",
};

} // namespace

// Can be called on each start: when the recorded version already equals kVersion, the step loop
// does nothing and only the version row is written again with the same number.
bool ServerStateSchema::ensure(Connection& connection, QString* why)
{
    // The loop below indexes steps up to kVersion - 1, so the two must agree. Adding a step
    // without raising kVersion, or the reverse, fails to compile.
    static_assert(std::size(steps) == kVersion);
    QString problem;
    // Holds the version found, for the log messages after the transaction: 0 means a new database,
    // 1 or 2 an upgrade, and kVersion that nothing changed.
    qint64 from = kVersion;
    const bool ok = connection.transaction([&](Connection& c) {
        // The lock comes first because PostgreSQL can report a duplicate-key error when two
        // sessions run the same CREATE TABLE IF NOT EXISTS at once, and because the version read
        // next must not be overtaken by another process. It belongs to the transaction, so
        // PostgreSQL frees it at commit or rollback and no unlock call is needed.
        if (!c.exec("SELECT pg_advisory_xact_lock($1)", {Param::int64(schemaLock)}) ||
            !c.exec(
                "CREATE TABLE IF NOT EXISTS mk_schema_versions(component text PRIMARY KEY, version integer NOT NULL)"))
            return false;
        const auto current = c.exec("SELECT version FROM mk_schema_versions WHERE component = $1",
                                    {Param::text(component)});
        // A failed query is told apart from one that found no row; treating it as version 0 would
        // run CREATE TABLE on tables that may exist.
        if (!current)
            return false;
        const qint64 version = current->count() ? current->int64(0, 0) : 0;
        if (version > kVersion) {
            problem = QStringLiteral("the database holds server state of version %1; this server knows up to %2")
                          .arg(version)
                          .arg(kVersion);
            return false;
        }
        from = version;
        // Index and version line up: steps[1] leads from version 1 to 2. A database at version 1
        // therefore runs steps[1] and steps[2], and an empty one starts at steps[0].
        for (qint64 step = version; step < kVersion; ++step)
            if (!c.script(steps[step]))
                return false;
        // Inserts the row on a new database and overwrites it on an upgrade. The parameter is sent
        // as a 64-bit value, hence the cast to the column's integer type.
        return bool(c.exec("INSERT INTO mk_schema_versions(component, version) VALUES ($1, $2::integer)"
                           " ON CONFLICT (component) DO UPDATE SET version = EXCLUDED.version",
                           {Param::text(component), Param::int64(kVersion)}));
    });
    // An operator wants to know when a start changed the database.
    if (ok && from == 0)
        qCInfo(lcSchema).noquote() << "set up the server's state in the database (version" << kVersion << ")";
    else if (ok && from < kVersion)
        qCInfo(lcSchema).noquote() << "upgraded the server's state in the database from version" << from << "to"
                                   << kVersion;
    // A too-new database is not an SQL error, so its text comes from problem; other failures leave
    // that empty and report the connection's last error.
    if (!ok && why)
        *why = problem.isEmpty() ? QStringLiteral("cannot set up the server's tables: %1").arg(connection.lastError())
                                 : problem;
    return ok;
}

} // namespace mk::pg
