// The user's public profile: display name, friend code and whether friend
// requests are welcome.
#include "sharing/ProfileService.h"

#include "sharing/DirectoryService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Transaction.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "store/AuthAccess.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Draws before a run of clashes counts as a failure; with 31^8 codes a
// single clash is already rare.
constexpr int kCodeDraws = 5;

// Marks a clash among the transaction's errors. generateFriendCode compares the message, not the
// code, because a transaction can be aborted for other reasons too.
const QString kClash = QStringLiteral("friend code taken");

} // namespace

ProfileService::ProfileService(ShareContext& context, DirectoryService& directory)
    : ShareDomain(context), m_directory(directory)
{
}

// Draws eight characters from digits and capitals without 0, 1, I, L and O, which are easily
// confused. Whether the code is still free is checked by generateFriendCode, not here.
QString ProfileService::generateCode()
{
    static const QString alphabet = QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ");
    // Must equal the length of the alphabet, since it bounds the index used below. Byte 247 gives
    // 247 % 31 = 30, the last character; byte 250 is skipped, as its remainder 2 would favour the
    // third character.
    constexpr int size = 31;
    // The largest multiple of 31 below 256: bytes from 248 up are drawn again
    // so every character is equally likely.
    constexpr int limit = 256 - 256 % size;
    QString code;
    while (code.size() < 8) {
        // Sixteen bytes usually suffice for eight characters; the loop draws more if too many were
        // skipped. A failing random source ends the program rather than yield a predictable code.
        const auto bytes = Crypto::randomBytes(16);
        if (!bytes)
            qFatal("the system's secure random source failed");
        for (const char c : *bytes) {
            // char may be signed: without the cast, byte 200 would be -56, pass the limit test and
            // give a negative index.
            const int b = static_cast<unsigned char>(c);
            if (b < limit && code.size() < 8)
                code.append(alphabet.at(b % size));
        }
    }
    return code;
}

// No value means the read failed or the service is gone. A profile that was never written comes
// back as a snapshot whose exists() is false, and callers depend on that difference.
QCoro::Task<std::optional<docdb::DocumentSnapshot>> ProfileService::readProfileSettings(QString userId,
                                                                                        QString failureLog)
{
    QPointer<ProfileService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().profileSettingsOf(userId).get();
    const auto settings = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    if (!settings.ok()) {
        warn(failureLog, settings.error());
        co_return std::nullopt;
    }
    co_return *settings;
}

// Takes the stored name first, then the account's display name, then the first part of its email.
// A failed read or an empty name moves on to the next source.
QCoro::Task<std::optional<QString>> ProfileService::getDisplayName()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return std::nullopt;
    QPointer<ProfileService> self(this);
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> reading = readProfileSettings(
        *uid, QStringLiteral("getDisplayName read failed; using auth fallback"));
    const auto settings = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    if (settings) {
        const docdb::Value* v = settings->exists() ? settings->value(QStringLiteral("displayName")) : nullptr;
        if (const QString* name = v ? v->asString() : nullptr; name && !name->isEmpty())
            co_return QString(*name);
    }
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    if (!user)
        co_return std::nullopt;
    if (user->displayName && !user->displayName->isEmpty())
        co_return QString(*user->displayName);
    // The loop returns at its first piece: "ab@cd" gives "ab". With empty parts skipped, "@cd"
    // gives "cd", and "@" alone gives no name.
    if (user->email) {
        for (const QString& piece : user->email->split(QLatin1Char('@'), Qt::SkipEmptyParts))
            co_return piece;
    }
    co_return std::nullopt;
}

// Merged, because the same document also holds the friend code and the request switch. A failure
// is only logged; the caller is not told.
QCoro::Task<> ProfileService::saveDisplayName(QString name)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    QPointer<ProfileService> self(this);
    const docdb::Map fields{{QStringLiteral("displayName"), name}, {QStringLiteral("updatedAt"), clock().now()}};
    QCoro::Task<docdb::Status> writing = paths().profileSettingsOf(*uid).set(fields, docdb::SetOptions::merge());
    const docdb::Status failure = co_await std::move(writing);
    if (self && failure)
        warn(QStringLiteral("saveDisplayName failed"), *failure);
}

// Only a stored name is published to others: the sign-in account's name and
// address never leave this device, so a user known by them alone would show
// up as "Unknown" on every request sent to them. Such a user is asked, with
// the account's name offered. A failed read asks nothing: the name may well
// be stored.
QCoro::Task<bool> ProfileService::needsDisplayName()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return true;
    QPointer<ProfileService> self(this);
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> reading = readProfileSettings(
        *uid, QStringLiteral("getDisplayName read failed; using auth fallback"));
    const auto settings = co_await std::move(reading);
    if (!self)
        co_return false;
    // getDisplayName reads once more and can answer from the account, so after a failed read the
    // user is asked only if that finds no name either.
    if (!settings) {
        QCoro::Task<std::optional<QString>> naming = getDisplayName();
        const std::optional<QString> name = co_await std::move(naming);
        co_return !name || name->isEmpty();
    }
    const docdb::Value* v = settings->exists() ? settings->value(QStringLiteral("displayName")) : nullptr;
    const QString* name = v ? v->asString() : nullptr;
    co_return !name || name->isEmpty();
}

// No value can mean either no code or a failed read, so generateFriendCode reads the profile
// itself to tell them apart. A stored empty string is returned as it is, and callers have to check
// for it.
QCoro::Task<std::optional<QString>> ProfileService::getFriendCode()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return std::nullopt;
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> reading = readProfileSettings(
        *uid, QStringLiteral("getFriendCode read failed; returning nil"));
    const auto settings = co_await std::move(reading);
    if (!settings)
        co_return std::nullopt;
    const docdb::Value* v = settings->exists() ? settings->value(QStringLiteral("friendCode")) : nullptr;
    if (const QString* code = v ? v->asString() : nullptr)
        co_return QString(*code);
    co_return std::nullopt;
}

// A code is minted only when the profile was read and holds none: after a
// failed read the user may well have a code whose public document carries
// the request switch, and a second code would bypass it.
QCoro::Task<QString> ProfileService::generateFriendCode()
{
    // An empty result means there is no code to show. A new code is first published in its own
    // document, then saved in the profile, and last the email lookup is recorded.
    const auto uid = effectiveUid();
    if (!uid)
        co_return QString();
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> reading = readProfileSettings(
        *uid, QStringLiteral("getFriendCode read failed; returning nil"));
    const auto settings = co_await std::move(reading);
    if (!settings)
        co_return QString();
    // Taken only now because readProfileSettings already returns no value when the service went
    // away during the read.
    QPointer<ProfileService> self(this);
    const docdb::Value* stored = settings->exists() ? settings->value(QStringLiteral("friendCode")) : nullptr;
    if (const QString* code = stored ? stored->asString() : nullptr; code && !code->isEmpty())
        co_return QString(*code);
    // A code made after the switch was turned off is published with it.
    std::optional<bool> allow;
    if (const docdb::Value* v = settings->exists() ? settings->value(QStringLiteral("allowNewFriends")) : nullptr)
        if (v->asBool())
            allow = *v->asBool();

    QString code;
    std::optional<docdb::Error> failure;
    for (int draw = 0; draw < kCodeDraws; ++draw) {
        // drawCode replaces the random generator when the context provides one.
        code = m_s.drawCode ? m_s.drawCode() : generateCode();
        const docdb::DocumentReference doc = paths().friendCodes().document(code);
        docdb::Map data{{QStringLiteral("userId"), *uid}, {QStringLiteral("createdAt"), clock().now()}};
        if (allow)
            data[QStringLiteral("allowNewFriends")] = *allow;
        // Created only where no code document is: a clash draws again
        // instead of taking over another user's entry.
        QCoro::Task<docdb::Status> creating = m_s.db->runTransaction(
            [doc, data](docdb::Transaction& t) -> docdb::Status {
                // Reading and writing in one transaction keeps two users who draw the same code at
                // once from both finding it free.
                const auto existing = t.get(doc);
                if (!existing.ok())
                    return existing.error();
                if (existing->exists())
                    return docdb::Error::aborted(kClash);
                t.set(doc, data);
                return std::nullopt;
            });
        failure = co_await std::move(creating);
        if (!self)
            co_return QString();
        // Only a clash draws again; success and every other error end the loop. After five clashes
        // failure is still set and is handled below like any other.
        if (!failure || failure->message != kClash)
            break;
    }
    if (failure) {
        // A code without its public document is no code: nobody could use
        // it, and another user might claim it later.
        warn(QStringLiteral("generateFriendCode lookup save failed"), *failure);
        co_return QString();
    }

    const docdb::Map fields{{QStringLiteral("friendCode"), code}, {QStringLiteral("updatedAt"), clock().now()}};
    QCoro::Task<docdb::Status> saving = paths().profileSettingsOf(*uid).set(fields, docdb::SetOptions::merge());
    const docdb::Status saveFailure = co_await std::move(saving);
    if (!self)
        co_return QString();
    // The code is returned even so, since its public document exists.
    if (saveFailure)
        warn(QStringLiteral("generateFriendCode profile save failed"), *saveFailure);

    QCoro::Task<> recording = m_directory.storeEmailForLookup();
    co_await std::move(recording);
    co_return code;
}

// Only a stored false turns requests off. A missing profile or field, a value of another type and
// a failed read all count as true.
QCoro::Task<bool> ProfileService::readAllowNewFriends(QString userId, QString failureLog)
{
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> reading = readProfileSettings(userId, failureLog);
    const auto settings = co_await std::move(reading);
    const docdb::Value* v = settings && settings->exists() ? settings->value(QStringLiteral("allowNewFriends"))
                                                           : nullptr;
    const auto allow = v ? v->asBool() : std::nullopt;
    co_return allow.value_or(true);
}

QCoro::Task<bool> ProfileService::getAllowNewFriends()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return true;
    QCoro::Task<bool> reading = readAllowNewFriends(*uid,
                                                    QStringLiteral("getAllowNewFriends read failed; defaulting true"));
    co_return co_await std::move(reading);
}

// The switch is kept in two places, the profile and the public document of the friend code. The
// second is updated even if the first write failed.
QCoro::Task<> ProfileService::setAllowNewFriends(bool allow)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    QPointer<ProfileService> self(this);
    const docdb::Map fields{{QStringLiteral("allowNewFriends"), allow}, {QStringLiteral("updatedAt"), clock().now()}};
    QCoro::Task<docdb::Status> writing = paths().profileSettingsOf(*uid).set(fields, docdb::SetOptions::merge());
    const docdb::Status failure = co_await std::move(writing);
    if (!self)
        co_return;
    if (failure)
        warn(QStringLiteral("setAllowNewFriends profile update failed"), *failure);

    // Without a code there is nothing to update; generateFriendCode copies the switch from the
    // profile when it makes one later.
    QCoro::Task<std::optional<QString>> reading = getFriendCode();
    const std::optional<QString> code = co_await std::move(reading);
    if (!self || !code || code->isEmpty())
        co_return;
    const docdb::Map sync{{QStringLiteral("allowNewFriends"), allow}};
    // Merged, so the userId and createdAt written with the code stay in place.
    QCoro::Task<docdb::Status> syncing = paths().friendCodes().document(*code).set(sync, docdb::SetOptions::merge());
    const docdb::Status syncFailure = co_await std::move(syncing);
    if (self && syncFailure)
        warn(QStringLiteral("setAllowNewFriends friendCode sync failed"), *syncFailure);
}

// Reads the other user's profile, not one's own. Without a database the answer is true, the same
// default as for a failed read.
QCoro::Task<bool> ProfileService::targetAllowsNewFriends(QString userId)
{
    if (!m_s.db)
        co_return true;
    QCoro::Task<bool> reading = readAllowNewFriends(
        userId, QStringLiteral("targetAllowsNewFriends read failed; defaulting true"));
    co_return co_await std::move(reading);
}

} // namespace mk
