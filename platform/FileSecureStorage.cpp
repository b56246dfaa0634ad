/*
 * Stores each secret as a small JSON file whose name is derived from its service and account, so
 * finding an item needs no index. set() prepares the folder, then replaces the item's file in one
 * step; get() and accounts() go through readItem(), which narrows loose permissions, parses the
 * file and reports one of three outcomes. Because a file name cannot be turned back into names,
 * service and account are also kept inside the file, and both readers recompute the path from them
 * before using an item.
 */
#include "platform/FileSecureStorage.h"

#include "platform/OwnerOnlyPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace mk {

Q_LOGGING_CATEGORY(lcFileSecrets, "mk.securestorage.file")

namespace {

using json = nlohmann::json;

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
const QString kSuffix = QStringLiteral(".secret");

struct Item {
    QString service;
    QString account;
    QByteArray secret;
};

// Base64 lets a secret hold any bytes, which a JSON string cannot: FF 00 01 is stored as "/wAB".
QByteArray encodeItem(const Item& item)
{
    const json j = {{"service", item.service.toStdString()},
                    {"account", item.account.toStdString()},
                    {"secret", item.secret.toBase64().toStdString()}};
    // By default dump() throws on invalid UTF-8; the replace handler writes U+FFFD instead.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<Item> decodeItem(const QByteArray& bytes)
{
    // With exceptions off, broken JSON comes back as a discarded value, which the next test
    // catches.
    const json j = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    const auto service = j.find("service");
    const auto account = j.find("account");
    const auto secret = j.find("secret");
    if (service == j.end() || account == j.end() || secret == j.end() || !service->is_string() ||
        !account->is_string() || !secret->is_string())
        return std::nullopt;
    // Aborting on a bad character makes a damaged secret unreadable; the default would skip it and
    // yield different bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(secret->get<std::string>()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return Item{QString::fromStdString(service->get<std::string>()),
                QString::fromStdString(account->get<std::string>()), std::move(decoded.decoded)};
}

// Group or world access to a secret is never intended; narrow it back.
void tighten(const QString& path, QFileDevice::Permissions wanted)
{
    const QFileInfo info(path);
    if (!(info.permissions() & kOthers))
        return;
    qCWarning(lcFileSecrets) << "narrowing loose permissions on" << path;
    // Best effort: on failure readItem() carries on and still tries to read the file.
    if (!QFile::setPermissions(path, wanted))
        qCWarning(lcFileSecrets) << "cannot narrow permissions on" << path;
}

// Missing and Failed stay apart because get() answers the first with notFound() and the second
// with failed().
enum class ReadOutcome { Ok, Missing, Failed };

// Fills item only on Ok and error only on Failed. Missing leaves both untouched, which lets
// accounts() pass over a file that vanished after the listing without logging it.
ReadOutcome readItem(const QString& path, Item* item, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return ReadOutcome::Missing;
    tighten(path, kOwnerOnlyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the secret item %1: %2").arg(path, file.errorString());
        return ReadOutcome::Failed;
    }
    auto decoded = decodeItem(file.readAll());
    if (!decoded) {
        *error = QStringLiteral("the secret item %1 is damaged").arg(path);
        return ReadOutcome::Failed;
    }
    *item = std::move(*decoded);
    return ReadOutcome::Ok;
}

} // namespace

FileSecureStorage::FileSecureStorage(QString folder) : m_folder(std::move(folder))
{
    // An existing folder is narrowed on every start, not only when a secret
    // is next written into it.
    narrowToOwner(m_folder);
}

QString FileSecureStorage::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Marrowick/secrets");
}

QString FileSecureStorage::itemPath(const QString& service, const QString& account) const
{
    // Hashing a JSON pair keeps ("a", "b/c") and ("a/b", "c") apart and turns
    // any account text into a plain name of hex digits.
    const json key = json::array({service.toStdString(), account.toStdString()});
    // SHA-256 gives 64 hex digits, so with the 7-character suffix a name is 71 characters long
    // however long the account is. Changing the JSON layout, the hash or the suffix would leave
    // stored items unfindable.
    const QByteArray name = QCryptographicHash::hash(
                                QByteArray::fromStdString(key.dump(-1, ' ', false, json::error_handler_t::replace)),
                                QCryptographicHash::Sha256)
                                .toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name) + kSuffix;
}

// Called from set() alone: reading, deleting and listing treat an absent folder as holding
// nothing, so they never create it.
bool FileSecureStorage::ensureFolder(QString* error) const
{
    const QFileInfo info(m_folder);
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("the secrets folder %1 is not a folder").arg(m_folder);
        return false;
    }
    if (!info.exists() && !QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot make the secrets folder %1").arg(m_folder);
        return false;
    }
    // mkpath() follows the umask, so a folder just made may be too open. The mode is read afresh
    // because info was taken before the folder was made.
    if (QFileInfo(m_folder).permissions() != kOwnerOnlyFolder && !QFile::setPermissions(m_folder, kOwnerOnlyFolder)) {
        *error = QStringLiteral("cannot restrict the secrets folder %1 to its owner").arg(m_folder);
        return false;
    }
    return true;
}

// A file copied or renamed to another item's name is reported as failed rather than returned,
// since the names inside it lead to a different path.
SecretResult FileSecureStorage::get(const QString& service, const QString& account)
{
    const QString path = itemPath(service, account);
    Item item;
    QString error;
    switch (readItem(path, &item, &error)) {
    case ReadOutcome::Missing: return SecretResult::notFound();
    case ReadOutcome::Failed: qCWarning(lcFileSecrets).noquote() << error; return SecretResult::failed(error);
    case ReadOutcome::Ok: break;
    }
    // Compared through the file name, so names Qt cannot encode exactly
    // (lone surrogates) still find their own item.
    if (itemPath(item.service, item.account) != path) {
        error = QStringLiteral("the secret item %1 belongs to another service or account").arg(path);
        qCWarning(lcFileSecrets).noquote() << error;
        return SecretResult::failed(error);
    }
    return SecretResult::ok(std::move(item.secret));
}

SecretResult FileSecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    QString error;
    if (!ensureFolder(&error)) {
        qCWarning(lcFileSecrets).noquote() << error;
        return SecretResult::failed(error);
    }
    const QString path = itemPath(service, account);
    // QSaveFile writes to a temporary file and renames it over the target in commit(), so a
    // failure on the way leaves the earlier secret in place.
    QSaveFile file(path);
    // A new file starts out as wide as the umask allows; narrow it before a
    // single byte of the secret goes in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile)) {
        error = QStringLiteral("cannot write the secret item %1: %2").arg(path, file.errorString());
        qCWarning(lcFileSecrets).noquote() << error;
        return SecretResult::failed(error);
    }
    file.write(encodeItem({service, account, secret}));
    // The result of write() needs no test of its own: QSaveFile remembers a write error, and
    // commit() then returns false.
    if (!file.commit()) {
        error = QStringLiteral("cannot write the secret item %1: %2").arg(path, file.errorString());
        qCWarning(lcFileSecrets).noquote() << error;
        return SecretResult::failed(error);
    }
    return SecretResult::ok();
}

SecretResult FileSecureStorage::remove(const QString& service, const QString& account)
{
    const QString path = itemPath(service, account);
    QFile file(path);
    if (!file.exists())
        return SecretResult::notFound();
    if (!file.remove()) {
        const QString error = QStringLiteral("cannot delete the secret item %1: %2").arg(path, file.errorString());
        qCWarning(lcFileSecrets).noquote() << error;
        return SecretResult::failed(error);
    }
    return SecretResult::ok();
}

// A missing folder gives an empty list, while nullopt means the folder exists but cannot be read.
// Damaged items are logged and left out, so one bad file does not hide the others.
std::optional<QStringList> FileSecureStorage::accounts(const QString& service)
{
    const QDir dir(m_folder);
    if (!dir.exists())
        return QStringList{};
    if (!QFileInfo(m_folder).isReadable()) {
        qCWarning(lcFileSecrets) << "cannot list the secrets folder" << m_folder;
        return std::nullopt;
    }
    QStringList out;
    const QStringList names = dir.entryList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        Item item;
        QString error;
        if (readItem(path, &item, &error) != ReadOutcome::Ok) {
            if (!error.isEmpty())
                qCWarning(lcFileSecrets).noquote() << error;
            continue;
        }
        // Only trust an item found where its own names say it belongs.
        if (item.service == service && itemPath(item.service, item.account) == path)
            out.append(item.account);
    }
    // The listing follows the hashed file names, whose order says nothing about the accounts.
    out.sort();
    return out;
}

} // namespace mk
