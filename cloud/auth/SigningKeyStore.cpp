#include "cloud/auth/SigningKeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <unistd.h>

namespace mk::auth {

Q_LOGGING_CATEGORY(lcSigningKey, "mk.auth.key")

namespace {

constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// A PKCS#8 P-256 key is about 140 bytes; anything far bigger is not one.
constexpr qint64 maxKeyFileBytes = 4096;
constexpr int lockTimeoutMs = 10'000;

AuthError unavailable(const QString& why)
{
    qCWarning(lcSigningKey).noquote() << why;
    return {AuthErrorCode::keyUnavailable, why};
}

// Only the owner's own files are trusted; a link could point the secret
// anywhere.
std::optional<QString> untrusted(const QFileInfo& info, const QString& what)
{
    if (info.isSymLink())
        return QStringLiteral("the %1 %2 is a symbolic link").arg(what, info.filePath());
    if (info.ownerId() != ::getuid())
        return QStringLiteral("the %1 %2 belongs to another user").arg(what, info.filePath());
    return std::nullopt;
}

void narrow(const QString& path, QFileDevice::Permissions wanted, const QString& what)
{
    if (QFileInfo(path).permissions() == wanted)
        return;
    qCWarning(lcSigningKey).noquote() << "narrowing the permissions of the" << what << path;
    QFile::setPermissions(path, wanted);
}

std::optional<QString> prepareFolder(const QString& folder)
{
    QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink() && !QDir().mkpath(folder))
        return QStringLiteral("cannot make the key folder %1").arg(folder);
    info.refresh();
    if (auto problem = untrusted(info, QStringLiteral("key folder")))
        return problem;
    if (!info.isDir())
        return QStringLiteral("the key folder %1 is not a folder").arg(folder);
    narrow(folder, ownerOnlyFolder, QStringLiteral("key folder"));
    if (QFileInfo(folder).permissions() != ownerOnlyFolder)
        return QStringLiteral("cannot restrict the key folder %1 to its owner").arg(folder);
    return std::nullopt;
}

AuthResult<P256PrivateKey> readKey(const QString& path)
{
    const QFileInfo info(path);
    if (auto problem = untrusted(info, QStringLiteral("key file")))
        return unavailable(*problem);
    if (!info.isFile())
        return unavailable(QStringLiteral("the key file %1 is not a regular file").arg(path));
    narrow(path, ownerOnlyFile, QStringLiteral("key file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unavailable(QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString()));
    const QByteArray der = file.read(maxKeyFileBytes + 1);
    auto key = der.size() <= maxKeyFileBytes ? P256PrivateKey::fromPkcs8Der(der) : std::nullopt;
    if (!key)
        return unavailable(QStringLiteral("the key file %1 is damaged; it is left as it is").arg(path));
    return std::move(*key);
}

AuthResult<P256PrivateKey> createKey(const QString& path)
{
    auto key = P256PrivateKey::generate();
    if (!key)
        return unavailable(QStringLiteral("cannot generate a signing key"));
    const QByteArray der = key->toPkcs8Der();
    if (der.isEmpty())
        return unavailable(QStringLiteral("cannot encode the signing key"));
    QSaveFile file(path);
    // A new file starts out as wide as the umask allows; narrow it before
    // the first byte of the secret goes in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnlyFile) || file.write(der) != der.size()
        || !file.commit())
        return unavailable(QStringLiteral("cannot write the key file %1: %2").arg(path, file.errorString()));
    qCInfo(lcSigningKey).noquote() << "created a signing key in" << path;
    return std::move(*key);
}

} // namespace

AuthResult<P256PrivateKey> SigningKeyStore::loadOrCreate(const QString& folder)
{
    if (folder.isEmpty())
        return unavailable(QStringLiteral("no key folder is configured"));
    if (auto problem = prepareFolder(folder))
        return unavailable(*problem);

    // Two processes opening the same backend for the first time must not each
    // write a key and leave one of them holding the wrong one.
    QLockFile lock(QDir(folder).filePath(keyFileName + QStringLiteral(".lock")));
    if (!lock.tryLock(lockTimeoutMs))
        return unavailable(QStringLiteral("cannot lock the key folder %1").arg(folder));

    const QString path = QDir(folder).filePath(keyFileName);
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return readKey(path);
    return createKey(path);
}

} // namespace mk::auth
