/*
 * Gives the server processes on one database a common signing key, held in the row with id 1. A
 * stored key is returned at once; otherwise a candidate is imported or generated and offered by an
 * insert that yields to an existing row. What is returned then is the key read back, not the
 * candidate.
 */
#include "cloud/auth/PostgresSigningKey.h"

#include "cloud/auth/SigningKeyStore.h"
#include "cloud/postgres/PgConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace mk::auth {

Q_LOGGING_CATEGORY(lcDbKey, "mk.auth.key")

namespace {

AuthError unavailable(const QString& why)
{
    qCWarning(lcDbKey).noquote() << why;
    return {AuthErrorCode::keyUnavailable, why};
}

// nullopt has two meanings: with *failed set the query failed; without it there is no row, or its
// bytes do not parse as a key.
std::optional<P256PrivateKey> storedKey(pg::Connection& db, bool* failed)
{
    const auto rows = db.exec("SELECT pkcs8 FROM mk_signing_key WHERE id = 1");
    *failed = !rows;
    if (!rows || rows->count() == 0)
        return std::nullopt;
    return P256PrivateKey::fromPkcs8Der(rows->bytes(0, 0));
}

} // namespace

AuthResult<P256PrivateKey> PostgresSigningKey::loadOrCreate(pg::Connection& db, const QString& importFolder,
                                                            bool* movedIn)
{
    if (movedIn)
        *movedIn = false;
    bool failed = false;
    if (auto key = storedKey(db, &failed))
        return std::move(*key);
    // Stop here on a failed read: it does not show that the key is missing. A damaged row does go
    // on, but the insert leaves it alone and the second read reports it.
    if (failed)
        return unavailable(QStringLiteral("cannot read the signing key from the database: %1").arg(db.lastError()));

    std::optional<P256PrivateKey> candidate;
    bool imported = false;
    // The file is looked for first because SigningKeyStore::loadOrCreate() would otherwise create
    // a key in the folder.
    if (!importFolder.isEmpty() && QFileInfo::exists(QDir(importFolder).filePath(SigningKeyStore::keyFileName))) {
        auto fromFile = SigningKeyStore::loadOrCreate(importFolder);
        // An unreadable folder key ends the call. Generating another instead would invalidate the
        // tokens the old one signed.
        if (!fromFile.ok())
            return fromFile.error();
        candidate = std::move(*fromFile);
        imported = true;
    } else {
        candidate = P256PrivateKey::generate();
    }
    const QByteArray der = candidate ? candidate->toPkcs8Der() : QByteArray();
    if (der.isEmpty())
        return unavailable(QStringLiteral("cannot generate a signing key"));
    // Of processes starting together, the first insert wins and every one
    // reads the winner's key back.
    const auto inserted = db.exec("INSERT INTO mk_signing_key(id, pkcs8, created_at) VALUES (1, $1, $2)"
                                  " ON CONFLICT (id) DO NOTHING",
                                  {pg::Param::bytes(der), pg::Param::int64(QDateTime::currentSecsSinceEpoch())});
    if (!inserted)
        return unavailable(QStringLiteral("cannot store the signing key in the database: %1").arg(db.lastError()));
    // An imported key that lost the insert to another process was not taken in, so this stays
    // false.
    if (movedIn)
        *movedIn = imported && inserted->affected() == 1;
    if (inserted->affected() == 1)
        qCInfo(lcDbKey).noquote()
            << (imported ? QStringLiteral("moved the signing key of %1 into the database").arg(importFolder)
                         : QStringLiteral("created a signing key in the database"));
    auto key = storedKey(db, &failed);
    if (!key)
        return unavailable(failed
                               ? QStringLiteral("cannot read the signing key from the database: %1").arg(db.lastError())
                               : QStringLiteral("the signing key in the database is damaged; it is left as it is"));
    return std::move(*key);
}

} // namespace mk::auth
