#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace mk {

enum class SecretStatus { Ok, NotFound, Failed };

// The answer of a secure-storage call. `value` is filled only by a successful
// read; `error` only on failure, and it never holds the secret. `unreachable`
// marks a failure of the backend itself (not on the bus, not answering in
// time) rather than of this one item; `declined` a keyring that stayed
// locked, its unlock prompt dismissed or never shown: the user's answer for
// the whole keyring, not for this one item.
struct SecretResult {
    SecretStatus status = SecretStatus::Failed;
    QByteArray value;
    QString error;
    bool unreachable = false;
    bool declined = false;

    static SecretResult ok(QByteArray value = {}) { return {SecretStatus::Ok, std::move(value), {}}; }
    static SecretResult notFound() { return {SecretStatus::NotFound, {}, {}}; }
    static SecretResult failed(QString why) { return {SecretStatus::Failed, {}, std::move(why)}; }
    static SecretResult failedUnreachable(QString why) { return {SecretStatus::Failed, {}, std::move(why), true}; }
    static SecretResult failedDeclined(QString why) { return {SecretStatus::Failed, {}, std::move(why), false, true}; }

    bool isOk() const { return status == SecretStatus::Ok; }
    bool isNotFound() const { return status == SecretStatus::NotFound; }
    bool isFailed() const { return status == SecretStatus::Failed; }
};

// Secret items keyed by (service, account), like the keychain's generic
// passwords. Calls return when the item is stored or read; none of them
// throws or crashes on a missing keyring, damaged files or odd names.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    virtual SecretResult get(const QString& service, const QString& account) = 0;
    virtual SecretResult set(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Removing an absent item is not an error: NotFound, or Ok from a
    // keyring that cannot tell the difference.
    virtual SecretResult remove(const QString& service, const QString& account) = 0;
    // The accounts that hold an item for service, sorted; nothing when the
    // backend cannot list them cheaply or the listing failed.
    virtual std::optional<QStringList> accounts(const QString& service) = 0;
    // Reads an item without holding the calling thread while a slow backend
    // answers: `done` runs on the thread of `context`, unless `context` is
    // gone by then. Backends that answer at once read at once.
    virtual void getLater(const QString& service, const QString& account, QObject* context,
                          std::function<void(SecretResult)> done);

    // The app's storage: the Secret Service keyring when one answers,
    // otherwise owner-only files under $XDG_DATA_HOME/Marrowick/secrets.
    // Returns at once; whether the keyring answers is found out in the
    // background (see SessionSecureStorage).
    static std::unique_ptr<SecureStorage> create();
    // The keyring client, or the files with a warning logged once.
    static std::unique_ptr<SecureStorage> create(bool keyringAvailable);
};

} // namespace mk
