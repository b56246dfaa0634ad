#include "cloud/auth/SigningKeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace mk::auth {

Q_LOGGING_CATEGORY(lcSigningKey, "mk.auth.key")

namespace {

constexpr mode_t ownerOnlyFile = 0600;
constexpr mode_t ownerOnlyFolder = 0700;
// A PKCS#8 P-256 key is about 140 bytes; anything far bigger is not one.
constexpr qint64 maxKeyFileBytes = 4096;
constexpr int lockTimeoutMs = 10'000;

AuthError unavailable(const QString& why)
{
    qCWarning(lcSigningKey).noquote() << why;
    return {AuthErrorCode::keyUnavailable, why};
}

// The entry itself, not what a link points at: a link could lead the secret
// anywhere, so links are refused, as is anything another user owns.
std::optional<QString> checkEntry(const QString& path, const QString& what, bool folder, mode_t wanted)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("cannot inspect the %1 %2").arg(what, path);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("the %1 %2 is a symbolic link").arg(what, path);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return QStringLiteral("the %1 %2 is not a %3")
            .arg(what, path, folder ? QStringLiteral("folder") : QStringLiteral("regular file"));
    if (st.st_uid != ::getuid())
        return QStringLiteral("the %1 %2 belongs to another user").arg(what, path);
    if ((st.st_mode & 07777) != wanted) {
        qCWarning(lcSigningKey).noquote() << "setting owner-only permissions on the" << what << path;
        if (::chmod(QFile::encodeName(path).constData(), wanted) != 0)
            return QStringLiteral("cannot restrict the %1 %2 to its owner").arg(what, path);
    }
    return std::nullopt;
}

std::optional<QString> prepareFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Made owner-only from the start, never opened wider for a moment.
    if (!info.exists() && !info.isSymLink() &&
        (!QDir().mkpath(info.absolutePath()) || ::mkdir(QFile::encodeName(folder).constData(), ownerOnlyFolder) != 0))
        return QStringLiteral("cannot make the key folder %1").arg(folder);
    return checkEntry(folder, QStringLiteral("key folder"), true, ownerOnlyFolder);
}

AuthResult<P256PrivateKey> readKey(const QString& path)
{
    if (auto problem = checkEntry(path, QStringLiteral("key file"), false, ownerOnlyFile))
        return unavailable(*problem);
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
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(der) != der.size() || !file.commit())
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
