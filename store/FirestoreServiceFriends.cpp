// Friends and friend requests: the caches behind the three published lists,
// the one-shot refresh and the completion of sent requests.
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/DataIdentity.h"
#include "store/FriendRequestMerging.h"

#include <QPointer>

namespace mk {

// A snapshot replaces the whole entry of its own query, so a friendship that dropped out of that
// query disappears, while entries of other queries stay. The list is then rebuilt from the entries
// of all queries together.
void FirestoreService::onFriendships(const QString& queryId, const QStringList& myIds,
                                     const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        // The friends of the last snapshot stay.
        logError(QStringLiteral("friends_listener_error"), r.error());
        return;
    }
    FriendshipDocuments documents;
    for (const docdb::DocumentSnapshot& doc : *r)
        documents.emplace(doc.id(), doc.data());
    m_friendDocsByQueryId[queryId] = std::move(documents);
    rebuildFriends(myIds);
}

void FirestoreService::rebuildFriends(const QStringList& myIds)
{
    setFriends(FriendsBuilder::build(m_friendDocsByQueryId, myIds, m_clock.now()));
}

// Requests are kept per source because one request can match both by user id and by email. Storing
// replaces the share of this source alone and publishes a fresh merge of all sources, so an empty
// map withdraws just what this source had contributed.
void FirestoreService::storeIncoming(const FriendRequestQuerySource& source, FriendRequestMap requests)
{
    m_pendingFriendRequestsBySource[source] = std::move(requests);
    setPendingFriendRequests(FriendRequestMerging::mergedRequests(m_pendingFriendRequestsBySource));
}

// Works like storeIncoming on the separate outgoing cache; the requests should already be enriched
// when they get here.
void FirestoreService::storeOutgoing(const FriendRequestQuerySource& source, FriendRequestMap requests)
{
    m_outgoingFriendRequestsBySource[source] = std::move(requests);
    setOutgoingFriendRequests(FriendRequestMerging::mergedRequests(m_outgoingFriendRequestsBySource));
}

void FirestoreService::onIncomingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                                          const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(errorMessage, r.error());
        // Unlike the friends list, a failed query empties its source, and requests known through
        // other sources stay published.
        storeIncoming(source, {});
        return;
    }
    storeIncoming(source, FriendRequestMerging::parsedPendingFriendRequests(r->documents(), m_log, m_clock));
}

void FirestoreService::onOutgoingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                                          const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(errorMessage, r.error());
        storeOutgoing(source, {});
        return;
    }
    // The generation is read now, while the snapshot is being delivered, so that a restart during
    // the enrichment can be noticed afterwards. The returned task is dropped; a QCoro task starts
    // at once and runs on without its handle.
    collectOutgoing(source, r->documents(), m_listenGeneration);
}

// Source and documents are taken by value because this coroutine goes on after the listener
// callback, and the snapshot it was given, have gone.
QCoro::Task<> FirestoreService::collectOutgoing(FriendRequestQuerySource source,
                                                std::vector<docdb::DocumentSnapshot> documents, qint64 generation)
{
    // Turns null when the store is destroyed while the coroutine is suspended, so it has to be
    // tested after an await before a member is used.
    QPointer<FirestoreService> self(this);
    FriendRequestMap requests = co_await outgoingFrom(std::move(documents), generation);
    // Enrichment awaits reads; a stop or a new start meanwhile makes this
    // result belong to a past session.
    if (!self || !self->isCurrent(generation))
        co_return;
    storeOutgoing(source, std::move(requests));
}

// Parses the documents, keeps the pending requests and enriches them one after another, keyed by
// request id. If the session ends in between, it returns an empty map that does not mean "no
// requests"; both callers check the generation again before they store the result.
QCoro::Task<FriendRequestMap> FirestoreService::outgoingFrom(std::vector<docdb::DocumentSnapshot> documents, qint64 generation)
{
    QPointer<FirestoreService> self(this);
    FriendRequestMap out;
    for (const docdb::DocumentSnapshot& doc : documents) {
        auto request = FriendRequest::from(doc.data(), m_clock);
        // Documents that do not parse and requests already past pending are left out without a log
        // entry.
        if (!request || request->status != FriendRequestStatus::pending)
            continue;
        FriendRequest enriched = co_await enrichOutgoingRequest(std::move(*request), docdb::DocumentReference(&m_db, doc.path()));
        if (!self || !self->isCurrent(generation))
            co_return FriendRequestMap{};
        out.insert(enriched.id, std::move(enriched));
    }
    co_return out;
}

// Completes the recipient's name and email. The request's own values win, then the looked-up ones,
// and for the name the email prefix comes last. What was found is written back to the document, so
// the next snapshot can do without the lookup.
QCoro::Task<FriendRequest> FirestoreService::enrichOutgoingRequest(FriendRequest request, docdb::DocumentReference document)
{
    const auto ownName = FriendRequestMerging::meaningfulDisplayName(request.toDisplayName);
    std::optional<QString> ownEmail;
    if (request.toEmail) {
        const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*request.toEmail);
        if (!trimmed.isEmpty())
            ownEmail = trimmed;
    }
    // With both values present there is nothing to look up, and no read or write is spent on the
    // request.
    if (ownName && ownEmail)
        co_return request;

    QPointer<FirestoreService> self(this);
    // Stays an empty pair when the lookup is skipped, so the fallbacks below work the same with or
    // without one.
    std::pair<std::optional<QString>, std::optional<QString>> found;
    if (StorePaths::isValidSegment(request.toUserId)) {
        found = co_await lookupFriendRequestTarget(request.toUserId);
        if (!self)
            co_return request;
    } else {
        // The id comes from another user's document; it must not steer a
        // read elsewhere.
        m_log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"),
                  QStringLiteral("enrichOutgoingRequest skipped lookup: invalid toUserId requestId=") + request.id);
    }
    const auto& [lookedUpName, lookedUpEmail] = found;
    // The email is settled before the name, because the last fallback for the name is derived from
    // it.
    const std::optional<QString> email = ownEmail ? ownEmail : lookedUpEmail;
    std::optional<QString> name = ownName;
    // The looked-up name passes the same filter as the request's own, so a name rejected there is
    // not brought back by the lookup.
    if (!name)
        name = FriendRequestMerging::meaningfulDisplayName(lookedUpName);
    if (!name)
        name = FriendRequestMerging::emailPrefix(email);

    request.toDisplayName = name;
    request.toEmail = email;

    // Holds just the fields the request lacked and that now have a value. With its own email but
    // no name, toDisplayName alone is written; merging leaves the document's other fields as they
    // are.
    docdb::Map changes;
    if (!ownName && name)
        changes[QStringLiteral("toDisplayName")] = *name;
    if (!ownEmail && email)
        changes[QStringLiteral("toEmail")] = *email;
    if (!changes.empty()) {
        // A failed write-back only costs the next snapshot another lookup.
        co_await document.set(changes, docdb::SetOptions::merge());
    }
    // Nothing after the write touches the store, so it needs no further check here; outgoingFrom
    // makes one when it resumes.
    co_return request;
}

// Reads the name from the user's profile settings and the email from the userEmails collection.
// The two reads are independent: a failed settings read still lets the email be looked up, and a
// failed email read still returns the name.
QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> FirestoreService::lookupFriendRequestTarget(QString userId)
{
    QPointer<FirestoreService> self(this);
    std::optional<QString> name;
    const auto settings = co_await m_paths.profileSettingsOf(userId).get();
    if (!self)
        co_return std::pair{std::optional<QString>{}, std::optional<QString>{}};
    if (settings.ok()) {
        const docdb::Value* v = settings->value(QStringLiteral("displayName"));
        // A missing field and a value that is not a string both end here as a null pointer and
        // leave the name unset.
        if (const QString* s = v ? v->asString() : nullptr) {
            const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*s);
            if (!trimmed.isEmpty())
                name = trimmed;
        }
    } else {
        logWarn(QStringLiteral("lookupFriendRequestTarget settings read failed; returning nil"), settings.error());
    }

    // One document is requested, so for a user with several addresses the first one returned is
    // used.
    const auto emails = co_await m_paths.userEmails().whereEqualTo(QStringLiteral("userId"), userId).limit(1).get();
    if (!self)
        co_return std::pair{name, std::optional<QString>{}};
    if (!emails.ok()) {
        logWarn(QStringLiteral("lookupFriendRequestTarget email lookup failed; returning nil"), emails.error());
        co_return std::pair{name, std::optional<QString>{}};
    }
    std::optional<QString> email;
    if (!emails->empty()) {
        // The address is the id of the document, not one of its fields.
        const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines((*emails)[0].id());
        if (!trimmed.isEmpty())
            email = trimmed;
    }
    co_return std::pair{name, email};
}

// A failed query gives an empty map, which the refresh then stores, so it clears the source just
// as a failed listener does. Field and value are copies because they are used again after the
// await, in the warning.
QCoro::Task<FriendRequestMap> FirestoreService::fetchPendingFriendRequests(QString field, QString value)
{
    QPointer<FirestoreService> self(this);
    const auto result = co_await m_paths.friendRequests().whereEqualTo(field, value).get();
    if (!self)
        co_return FriendRequestMap{};
    if (!result.ok()) {
        logWarn(QStringLiteral("fetchPendingFriendRequests query (") + field + QLatin1Char('=') + value
                    + QStringLiteral(") failed; returning empty"),
                result.error());
        co_return FriendRequestMap{};
    }
    co_return FriendRequestMerging::parsedPendingFriendRequests(result->documents(), m_log, m_clock);
}

QCoro::Task<FriendRequestMap> FirestoreService::fetchOutgoingFriendRequests(QString field, QString value, qint64 generation)
{
    QPointer<FirestoreService> self(this);
    const auto result = co_await m_paths.friendRequests().whereEqualTo(field, value).get();
    if (!self)
        co_return FriendRequestMap{};
    if (!result.ok()) {
        logWarn(QStringLiteral("fetchOutgoingFriendRequests query (") + field + QLatin1Char('=') + value
                    + QStringLiteral(") failed; returning empty"),
                result.error());
        co_return FriendRequestMap{};
    }
    // The caller's generation is passed on, so enrichment stops early once that session is over.
    co_return co_await outgoingFrom(result->documents(), generation);
}

// Fetches once what the listeners otherwise deliver and stores it under the same sources, so the
// results replace listener data instead of adding to it. Without a user id nothing happens.
void FirestoreService::refreshFriendRequests()
{
    const auto uid = effectiveUid();
    if (!uid)
        return;
    runFriendRequestRefresh(friendQueryIds(*uid), normalizedEmail(), m_listenGeneration);
}

QCoro::Task<> FirestoreService::runFriendRequestRefresh(QStringList ids, QString email, qint64 generation)
{
    QPointer<FirestoreService> self(this);
    // Pairs the two queries that share a value and a source. For the id "u1" these are toUserId ==
    // "u1" for incoming and fromUserId == "u1" for outgoing, both stored under byUserId("u1").
    struct Step {
        QString incomingField;
        QString outgoingField;
        QString value;
        FriendRequestQuerySource source;
    };
    std::vector<Step> steps;
    for (const QString& id : ids)
        steps.push_back({QStringLiteral("toUserId"), QStringLiteral("fromUserId"), id, FriendRequestQuerySource::byUserId(id)});
    // Without an email this step is left out; an empty value would otherwise be queried for as if
    // it were an address.
    if (!email.isEmpty())
        steps.push_back({QStringLiteral("toEmail"), QStringLiteral("fromEmail"), email, FriendRequestQuerySource::byEmail()});

    for (const Step& step : steps) {
        // Both queries of one id run at once; the ids go one after another.
        auto incoming = fetchPendingFriendRequests(step.incomingField, step.value);
        auto outgoing = fetchOutgoingFriendRequests(step.outgoingField, step.value, generation);
        FriendRequestMap pending = co_await incoming;
        FriendRequestMap sent = co_await outgoing;
        // One check covers both awaits. When the session has changed, this step's results are
        // dropped and the remaining ids are not queried.
        if (!self || !self->isCurrent(generation))
            co_return;
        // Results are published after each step, so the lists fill up id by id and not in one go
        // at the end.
        storeIncoming(step.source, std::move(pending));
        storeOutgoing(step.source, std::move(sent));
    }
}

} // namespace mk
