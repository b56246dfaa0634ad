// The e-mail lookup index and the read-only look-ups over the user
// directory and the friendship graph.
#include "sharing/DirectoryService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Query.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/FriendRequestMerging.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Request queries read at most this many documents each.
constexpr qint64 kRequestQueryLimit = 50;

// Reads the list as a whole or not at all: ["a", 7] gives an empty list, not ["a"]. A missing
// field or one that is no array also gives an empty list.
QStringList userIdsOf(const docdb::DocumentSnapshot& doc)
{
    QStringList out;
    const docdb::Value* v = doc.value(QStringLiteral("userIds"));
    if (const docdb::Array* array = v ? v->asArray() : nullptr) {
        for (const docdb::Value& e : *array) {
            const QString* s = e.asString();
            if (!s)
                return {};
            out.append(*s);
        }
    }
    return out;
}

} // namespace

// Another user's address is never revealed by id: the index is read by
// address only, so a profile look-up knows an e-mail for the caller alone.
QCoro::Task<std::optional<DirectoryProfile>> DirectoryService::lookupUserProfile(QString userId)
{
    if (!m_s.db || !StorePaths::isValidSegment(userId))
        co_return std::nullopt;
    // The service may be destroyed while the read is pending. After each wait self is checked
    // before a member is used again.
    QPointer<DirectoryService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().profileSettingsOf(userId).get();
    const auto settings = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    std::optional<QString> name;
    if (settings.ok()) {
        const docdb::Value* v = settings->exists() ? settings->value(QStringLiteral("displayName")) : nullptr;
        if (const QString* s = v ? v->asString() : nullptr)
            name = *s;
    } else {
        // A failed read does not end the look-up, since the caller's own profile can still be
        // named from the e-mail below.
        warn(QStringLiteral("lookupUserProfile settings read failed; continuing without name"), settings.error());
    }
    QString email;
    if (myUserIds().contains(userId))
        email = currentEmail().value_or(QString());
    if (name && !name->isEmpty())
        co_return DirectoryProfile{*name, email};
    if (!email.isEmpty()) {
        const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        co_return DirectoryProfile{pieces.isEmpty() ? QStringLiteral("Unknown") : pieces.first(), email};
    }
    co_return std::nullopt;
}

// Only the index answers: a request that merely carries an address proves
// nothing about who owns it.
QCoro::Task<std::optional<QString>> DirectoryService::findUserByEmail(QString email)
{
    const QString key = TextUtil::trimmedWhitespacesAndNewlines(email).toLower();
    if (!m_s.db || !StorePaths::isValidSegment(key))
        co_return std::nullopt;
    QPointer<DirectoryService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().userEmails().document(key).get();
    const auto entry = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    if (!entry.ok()) {
        warn(QStringLiteral("findUserByEmail email lookup failed; returning nil"), entry.error());
        co_return std::nullopt;
    }
    const docdb::Value* v = entry->exists() ? entry->value(QStringLiteral("userId")) : nullptr;
    if (const QString* uid = v ? v->asString() : nullptr)
        co_return QString(*uid);
    co_return std::nullopt;
}

// Asks the database for friendships containing the caller's effective uid, then searches their
// members for the other id. False also covers a missing uid and a failed query, so it does not
// prove that no friendship exists. existingFriendshipExists differs in trying each of the caller's
// ids.
QCoro::Task<bool> DirectoryService::areFriends(QString otherUserId)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    QPointer<DirectoryService> self(this);
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> querying =
        paths().friends().whereArrayContains(QStringLiteral("userIds"), *uid).get();
    const auto result = co_await std::move(querying);
    if (!self)
        co_return false;
    if (!result.ok()) {
        warn(QStringLiteral("areFriends query failed; returning false"), result.error());
        co_return false;
    }
    for (const docdb::DocumentSnapshot& doc : *result) {
        const docdb::Value* v = doc.value(QStringLiteral("userIds"));
        if (const docdb::Array* array = v ? v->asArray() : nullptr)
            for (const docdb::Value& e : *array)
                if (const QString* s = e.asString(); s && *s == otherUserId)
                    co_return true;
    }
    co_return false;
}

// Runs up to four queries one after another and stops at the first match. Requests may name the
// caller by uid or by address, in either direction, so each combination is its own step; without
// an e-mail only the two uid steps remain.
QCoro::Task<bool> DirectoryService::hasPendingRequest(QString otherUserId)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    const std::optional<QString> email = currentEmail();
    struct Step {
        const char* field;
        QString value;
        bool outgoing;
        const char* failure;
    };
    std::vector<Step> steps{{"fromUserId", *uid, true, "getOutgoingByUserId query failed; returning empty"}};
    if (email)
        steps.push_back({"fromEmail", *email, true, "getOutgoingByEmail query failed; returning empty"});
    steps.push_back({"toUserId", *uid, false, "getIncomingByUserId query failed; returning empty"});
    if (email)
        steps.push_back({"toEmail", *email, false, "getIncomingByEmail query failed; returning empty"});

    QPointer<DirectoryService> self(this);
    // The steps live in the coroutine's frame, so the reference stays valid across the waits.
    for (const Step& step : steps) {
        QCoro::Task<docdb::Result<docdb::QuerySnapshot>> querying = paths()
                                                                        .friendRequests()
                                                                        .whereEqualTo(QString::fromLatin1(step.field),
                                                                                      step.value)
                                                                        .limit(kRequestQueryLimit)
                                                                        .get();
        const auto result = co_await std::move(querying);
        if (!self)
            co_return false;
        if (!result.ok()) {
            warn(QString::fromLatin1(step.failure), result.error());
            // One failed query does not decide the answer; a later step may still find the
            // request.
            continue;
        }
        for (const docdb::DocumentSnapshot& doc : *result) {
            const auto request = FriendRequest::from(doc.data(), clock());
            // The query filters by a single field, so requests that are no longer pending come
            // back too and are sorted out here, as are unreadable ones.
            if (!request || request->status != FriendRequestStatus::pending)
                continue;
            // The query fixed the caller's end, so the opposite end is compared: a "fromUserId"
            // step looks at toUserId, a "toEmail" step at fromUserId.
            if ((step.outgoing ? request->toUserId : request->fromUserId) == otherUserId)
                co_return true;
        }
    }
    co_return false;
}

QCoro::Task<bool> DirectoryService::existingFriendshipExists(QString otherUserId)
{
    // Held in a local list, so the loop and the membership test below work on the same ids across
    // all waits.
    const QStringList mine = myUserIds();
    if (mine.isEmpty())
        co_return false;
    QPointer<DirectoryService> self(this);
    for (const QString& id : mine) {
        QCoro::Task<docdb::Result<docdb::QuerySnapshot>> querying =
            paths().friends().whereArrayContains(QStringLiteral("userIds"), id).get();
        const auto result = co_await std::move(querying);
        if (!self)
            co_return false;
        if (!result.ok()) {
            warn(QStringLiteral("existing-friendship check failed for one id (treating as none)"), result.error());
            continue;
        }
        for (const docdb::DocumentSnapshot& doc : *result) {
            const QStringList users = userIdsOf(doc);
            // Only documents with exactly two members count. A malformed list arrives from
            // userIdsOf as empty and is skipped here as well.
            if (users.size() != 2)
                continue;
            // The caller's own ids never match: with mine as [a, b], a document [a, b] is passed
            // over even when b is asked for, while [a, c] matches c.
            for (const QString& user : users)
                if (!mine.contains(user) && user == otherUserId)
                    co_return true;
        }
    }
    co_return false;
}

// Address and name fall back independently. The address comes from the profile, then from
// fallbackEmail, and one made only of whitespace counts as missing. The name comes from the
// profile if it is meaningful, otherwise from the address chosen before, so the address must be
// settled first.
QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
DirectoryService::resolvedTargetIdentity(QString userId, std::optional<QString> fallbackEmail)
{
    QCoro::Task<std::optional<DirectoryProfile>> looking = lookupUserProfile(userId);
    // No member is used after this wait, which is why no QPointer guard is needed; adding a member
    // access below would require one.
    const std::optional<DirectoryProfile> found = co_await std::move(looking);
    std::optional<QString> email;
    if (found) {
        const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(found->email);
        if (!trimmed.isEmpty())
            email = trimmed;
    }
    if (!email && fallbackEmail) {
        const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*fallbackEmail);
        if (!trimmed.isEmpty())
            email = trimmed;
    }
    std::optional<QString> name = FriendRequestMerging::meaningfulDisplayName(
        found ? std::optional<QString>(found->name) : std::nullopt);
    if (!name)
        name = FriendRequestMerging::emailPrefix(email);
    co_return std::pair{name, email};
}

QCoro::Task<> DirectoryService::storeEmailForLookup()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    QPointer<DirectoryService> self(this);
    QCoro::Task<std::optional<QString>> resolving = resolvedCurrentUserEmail();
    const std::optional<QString> email = co_await std::move(resolving);
    if (!self)
        co_return;
    // Without an address there is no document id to write under, so the index is left as it was.
    if (!email) {
        warn(QStringLiteral("storeEmailForLookup skipped: no verified email on token (#373)"));
        co_return;
    }
    // The address becomes the document id, so one that is no valid path segment must be stopped
    // before the path is built.
    if (!StorePaths::isValidSegment(*email)) {
        warn(QStringLiteral("storeEmailForLookup skipped: the e-mail names no document"));
        co_return;
    }
    const docdb::Map entry{{QStringLiteral("userId"), *uid}, {QStringLiteral("updatedAt"), clock().now()}};
    QCoro::Task<docdb::Status> writing = paths().userEmails().document(*email).set(entry);
    const docdb::Status failure = co_await std::move(writing);
    // A set status means an error. The write has finished by now, and self is tested only because
    // warn needs a living service.
    if (self && failure)
        warn(QStringLiteral("storeEmailForLookup failed"), *failure);
}

} // namespace mk
