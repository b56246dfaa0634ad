// Friends and friend requests: the caches behind the three published lists,
// the one-shot refresh and the completion of sent requests.
#include "store/FriendStore.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/DataIdentity.h"
#include "store/FriendRequestMerging.h"
#include "store/Published.h"
#include "store/StoreContext.h"

#include <QPointer>

namespace mk {

// Keeps only a reference to the context, which must outlive the store; nothing is read until
// attach.
FriendStore::FriendStore(StoreContext& context, QObject* parent) : QObject(parent), m_context(context) {}

// No other method writes m_friends, so publish gets each change together with the signal that
// belongs to it. The two request lists have setters of the same kind.
void FriendStore::setFriends(QList<Friend> v)
{
    publish(this, m_friends, std::move(v), &FriendStore::friendsChanged);
}

void FriendStore::setPendingFriendRequests(QList<FriendRequest> v)
{
    publish(this, m_pendingFriendRequests, std::move(v), &FriendStore::pendingFriendRequestsChanged);
}

void FriendStore::setOutgoingFriendRequests(QList<FriendRequest> v)
{
    publish(this, m_outgoingFriendRequests, std::move(v), &FriendStore::outgoingFriendRequestsChanged);
}

// Trims the published list only. The cached documents stay as they are, so the next rebuildFriends
// decides afresh from what the queries hold by then.
void FriendStore::forgetFriend(const QString& friendshipId)
{
    QList<Friend> kept = m_friends;
    kept.removeIf([&](const Friend& f) { return f.id == friendshipId; });
    setFriends(std::move(kept));
}

// As with friends, m_outgoingBySource is left alone: the next storeOutgoing, for whichever source,
// merges the cached maps again and replaces this list.
void FriendStore::forgetOutgoingRequest(const QString& requestId)
{
    QList<FriendRequest> kept = m_outgoingFriendRequests;
    kept.removeIf([&](const FriendRequest& r) { return r.id == requestId; });
    setOutgoingFriendRequests(std::move(kept));
}

// An empty result means there is no address to query by. Trimming and lower-casing make " ABC "
// and "abc" the same query value.
QString FriendStore::normalizedEmail() const
{
    const auto email = m_context.identity.email();
    if (!email)
        return {};
    return TextUtil::trimmedWhitespacesAndNewlines(*email).toLower();
}
// Falls back to uid alone when the identity lists no ids, so the result has at least one entry and
// the id queries run.
QStringList FriendStore::friendQueryIds(const QString& uid) const
{
    QStringList ids = m_context.identity.allUserIds();
    if (ids.isEmpty())
        ids.append(uid);
    return ids;
}

// Opens one friendship query and two request queries per id, plus two request queries for the
// address: two ids and an address make eight listeners.
void FriendStore::attach(const QString& uid)
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    const StorePaths& paths = m_context.paths;
    const QStringList ids = friendQueryIds(uid);
    // rebuildFriends merges whatever lies in this map, so documents left under an id that is no
    // longer queried would still produce friends.
    m_friendDocsByQueryId.clear();
    for (const QString& id : ids) {
        // The handler needs both: id picks the cache slot this query fills, ids tells which side
        // of a friendship is the user.
        m_listeners.add(paths.friends()
                            .whereArrayContains(QStringLiteral("userIds"), id)
                            .addSnapshotListener(
                                m_context.whileCurrent([this, id, ids](const QR& r) { onFriendships(id, ids, r); })));
    }
    // Each query's deliveries go to its handler, which names the query in
    // what it logs.
    using RequestsHandler = void (FriendStore::*)(const FriendRequestQuerySource&, const QString&, const QR&);
    // Deliveries can come after attach has returned, so the inner lambda copies source, handler
    // and message instead of referring to these parameters.
    const auto listenToRequests = [&](const QString& field, const QString& value,
                                      const FriendRequestQuerySource& source, RequestsHandler handle,
                                      const QString& errorMessage) {
        m_listeners.add(
            paths.friendRequests()
                .whereEqualTo(field, value)
                .addSnapshotListener(m_context.whileCurrent(
                    [this, source, handle, errorMessage](const QR& r) { (this->*handle)(source, errorMessage, r); })));
    };
    const QString email = normalizedEmail();
    for (const QString& id : ids) {
        // One key serves both directions because incoming and outgoing requests are cached in
        // separate maps.
        const auto source = FriendRequestQuerySource::byUserId(id);
        listenToRequests(QStringLiteral("toUserId"), id, source, &FriendStore::onIncomingRequests,
                         QStringLiteral("pending_friend_req_listener_toUserId"));
        listenToRequests(QStringLiteral("fromUserId"), id, source, &FriendStore::onOutgoingRequests,
                         QStringLiteral("outgoing_friend_req_listener_fromUserId"));
    }
    // Without an address there is nothing to match, so only the id queries run.
    if (!email.isEmpty()) {
        const auto source = FriendRequestQuerySource::byEmail();
        listenToRequests(QStringLiteral("toEmail"), email, source, &FriendStore::onIncomingRequests,
                         QStringLiteral("pending_friend_req_listener_toEmail"));
        listenToRequests(QStringLiteral("fromEmail"), email, source, &FriendStore::onOutgoingRequests,
                         QStringLiteral("outgoing_friend_req_listener_fromEmail"));
    }
    // The refresh fills the same source slots as the listeners, so a request that arrives both
    // ways replaces itself and is not listed twice.
    refreshFriendRequests();
}

// Coroutines already under way are not stopped here. They compare their generation with the
// context after their reads and drop the result once it is no longer current.
void FriendStore::detach()
{
    // Listeners go first, so that none of them refills a list or cache while these are being
    // emptied.
    m_listeners.removeAll();
    setFriends({});
    m_friendDocsByQueryId.clear();
    setPendingFriendRequests({});
    setOutgoingFriendRequests({});
    // Emptying the published lists is not enough: the first store after the next attach would
    // merge these old maps back in.
    m_pendingBySource.clear();
    m_outgoingBySource.clear();
}

void FriendStore::onFriendships(const QString& queryId, const QStringList& myIds,
                                const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        // The friends of the last snapshot stay.
        m_context.logError(QStringLiteral("friends_listener_error"), r.error());
        return;
    }
    // A snapshot replaces the query's whole set, so a friendship that no longer matches disappears
    // with the next delivery.
    FriendshipDocuments documents;
    for (const docdb::DocumentSnapshot& doc : *r)
        documents.emplace(doc.id(), doc.data());
    m_friendDocsByQueryId[queryId] = std::move(documents);
    rebuildFriends(myIds);
}

// Uses the documents of every query, not just the one delivered, because a friendship may be known
// under another of the user's ids.
void FriendStore::rebuildFriends(const QStringList& myIds)
{
    setFriends(FriendsBuilder::build(m_friendDocsByQueryId, myIds, m_context.clock.now()));
}

// Replaces one source's slot, then merges all slots. If an id holds r1 and r2 and the address
// holds r2 and r3, the list has r1, r2 and r3 once each; when the id later delivers nothing, r2
// and r3 remain.
void FriendStore::storeIncoming(const FriendRequestQuerySource& source, FriendRequestMap requests)
{
    m_pendingBySource[source] = std::move(requests);
    setPendingFriendRequests(FriendRequestMerging::mergedRequests(m_pendingBySource));
}

// Listener results, by way of collectOutgoing, and refresh results both end here, after their
// requests have been completed.
void FriendStore::storeOutgoing(const FriendRequestQuerySource& source, FriendRequestMap requests)
{
    m_outgoingBySource[source] = std::move(requests);
    setOutgoingFriendRequests(FriendRequestMerging::mergedRequests(m_outgoingBySource));
}

void FriendStore::onIncomingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                                     const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(errorMessage, r.error());
        // Unlike friendships, a failed request query empties its slot. Requests also held under
        // another source stay published.
        storeIncoming(source, {});
        return;
    }
    // Incoming requests need no lookup, so they are parsed and published within the delivery
    // itself.
    storeIncoming(source,
                  FriendRequestMerging::parsedPendingFriendRequests(r->documents(), m_context.log, m_context.clock));
}

void FriendStore::onOutgoingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                                     const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(errorMessage, r.error());
        storeOutgoing(source, {});
        return;
    }
    // The generation is taken now, while the delivery is current, for comparison after the
    // lookups. A QCoro task starts at once and runs on although the returned task is dropped.
    collectOutgoing(source, r->documents(), m_context.generation());
}

// Parameters are taken by value because they must live in the coroutine across its awaits, when
// the delivery that supplied them may be over.
QCoro::Task<> FriendStore::collectOutgoing(FriendRequestQuerySource source,
                                           std::vector<docdb::DocumentSnapshot> documents, qint64 generation)
{
    // Becomes null when the store is destroyed, so after an await it has to be checked before any
    // member is touched.
    QPointer<FriendStore> self(this);
    FriendRequestMap requests = co_await outgoingFrom(std::move(documents), generation);
    // Enrichment awaits reads; a stop or a new start meanwhile makes this
    // result belong to a past session.
    if (!self || !self->m_context.isCurrent(generation))
        co_return;
    storeOutgoing(source, std::move(requests));
}

// Completes the requests one after another. An outdated session yields an empty map that looks
// like "no requests", so callers must check the generation themselves before storing it.
QCoro::Task<FriendRequestMap> FriendStore::outgoingFrom(std::vector<docdb::DocumentSnapshot> documents,
                                                        qint64 generation)
{
    QPointer<FriendStore> self(this);
    FriendRequestMap out;
    for (const docdb::DocumentSnapshot& doc : documents) {
        // Documents that cannot be read and requests no longer pending are dropped here, before
        // they cost a lookup or a write.
        auto request = FriendRequest::from(doc.data(), m_context.clock);
        if (!request || request->status != FriendRequestStatus::pending)
            continue;
        FriendRequest enriched = co_await enrichOutgoingRequest(std::move(*request),
                                                                docdb::DocumentReference(&m_context.db, doc.path()));
        // Checked after every request, so that a session ending midway stops the remaining reads
        // and write-backs.
        if (!self || !self->m_context.isCurrent(generation))
            co_return FriendRequestMap{};
        out.insert(enriched.id, std::move(enriched));
    }
    co_return out;
}

// Fills in a missing recipient name or address and writes what it found back to the request's
// document. The name comes from the request, else from the recipient's profile, else from the part
// of the address before the at sign.
QCoro::Task<FriendRequest> FriendStore::enrichOutgoingRequest(FriendRequest request, docdb::DocumentReference document)
{
    // A name such as "Unknown" counts as missing here, so it is looked up and may be replaced.
    const auto ownName = FriendRequestMerging::meaningfulDisplayName(request.toDisplayName);
    std::optional<QString> ownEmail;
    if (request.toEmail) {
        const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*request.toEmail);
        if (!trimmed.isEmpty())
            ownEmail = trimmed;
    }
    // A request with both values costs neither a read nor a write, which is what the write-back
    // below gains for later snapshots.
    if (ownName && ownEmail)
        co_return request;

    QPointer<FriendStore> self(this);
    std::pair<std::optional<QString>, std::optional<QString>> found;
    if (StorePaths::isValidSegment(request.toUserId)) {
        found = co_await lookupFriendRequestTarget(request.toUserId);
        if (!self)
            co_return request;
    } else {
        // The id comes from another user's document; it must not steer a
        // read elsewhere.
        m_context.log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"),
                          QStringLiteral("enrichOutgoingRequest skipped lookup: invalid toUserId requestId=") +
                              request.id);
    }
    const auto& [lookedUpName, lookedUpEmail] = found;
    const std::optional<QString> email = ownEmail ? ownEmail : lookedUpEmail;
    std::optional<QString> name = ownName;
    if (!name)
        name = FriendRequestMerging::meaningfulDisplayName(lookedUpName);
    // Last resort: with no usable name in the request or profile, an address that starts with sam
    // before its at sign gives the name "sam".
    if (!name)
        name = FriendRequestMerging::emailPrefix(email);

    request.toDisplayName = name;
    request.toEmail = email;

    // Only a value the request lacked is written. A name stored as " Sam " is published as "Sam",
    // but the document keeps its spaces.
    docdb::Map changes;
    if (!ownName && name)
        changes[QStringLiteral("toDisplayName")] = *name;
    if (!ownEmail && email)
        changes[QStringLiteral("toEmail")] = *email;
    // Merging leaves the document's other fields alone. The reference is the coroutine's own and
    // nothing after the write touches the store, so no further check of self is needed.
    if (!changes.empty()) {
        // A failed write-back only costs the next snapshot another lookup.
        co_await document.set(changes, docdb::SetOptions::merge());
    }
    co_return request;
}

// Gives the name from the user's profile settings and no address. A failed read is logged and
// gives no name, so the caller can still fall back to the address.
QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
FriendStore::lookupFriendRequestTarget(QString userId)
{
    QPointer<FriendStore> self(this);
    std::optional<QString> name;
    const auto settings = co_await m_context.paths.profileSettingsOf(userId).get();
    if (!self)
        co_return std::pair{std::optional<QString>{}, std::optional<QString>{}};
    if (settings.ok()) {
        const docdb::Value* v = settings->value(QStringLiteral("displayName"));
        // A missing field and one that is not text both end as a null pointer and count as no
        // name. Placeholder names are filtered by the caller.
        if (const QString* s = v ? v->asString() : nullptr) {
            const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*s);
            if (!trimmed.isEmpty())
                name = trimmed;
        }
    } else {
        m_context.logWarn(QStringLiteral("lookupFriendRequestTarget settings read failed; returning nil"),
                          settings.error());
    }

    // Another user's address is never looked up by id: the index answers
    // by address only, so a friend code cannot reveal an e-mail.
    co_return std::pair{name, std::optional<QString>{}};
}

// A query that matches nothing gives an empty vector, while a failed one gives nullopt.
QCoro::Task<std::optional<std::vector<docdb::DocumentSnapshot>>>
FriendStore::friendRequestsWhere(QString caller, QString field, QString value)
{
    QPointer<FriendStore> self(this);
    const auto result = co_await m_context.paths.friendRequests().whereEqualTo(field, value).get();
    // Must come before the error branch, because logging goes through m_context, a member of the
    // store.
    if (!self)
        co_return std::nullopt;
    if (!result.ok()) {
        m_context.logWarn(caller + QStringLiteral(" query (") + field + QLatin1Char('=') + value +
                              QStringLiteral(") failed; returning empty"),
                          result.error());
        co_return std::nullopt;
    }
    co_return result->documents();
}

QCoro::Task<FriendRequestMap> FriendStore::fetchPendingFriendRequests(QString field, QString value)
{
    const auto documents = co_await friendRequestsWhere(QStringLiteral("fetchPendingFriendRequests"), field, value);
    // Nothing also comes back when the store is gone, so leaving here keeps m_context untouched
    // without a QPointer in this method.
    if (!documents)
        co_return FriendRequestMap{};
    co_return FriendRequestMerging::parsedPendingFriendRequests(*documents, m_context.log, m_context.clock);
}

QCoro::Task<FriendRequestMap> FriendStore::fetchOutgoingFriendRequests(QString field, QString value, qint64 generation)
{
    auto documents = co_await friendRequestsWhere(QStringLiteral("fetchOutgoingFriendRequests"), field, value);
    if (!documents)
        co_return FriendRequestMap{};
    co_return co_await outgoingFrom(std::move(*documents), generation);
}

// Ids, address and generation are read together before any waiting, so the whole refresh works on
// one session's values.
void FriendStore::refreshFriendRequests()
{
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return;
    runFriendRequestRefresh(friendQueryIds(*uid), normalizedEmail(), m_context.generation());
}

QCoro::Task<> FriendStore::runFriendRequestRefresh(QStringList ids, QString email, qint64 generation)
{
    QPointer<FriendStore> self(this);
    struct Step {
        QString incomingField;
        QString outgoingField;
        QString value;
        FriendRequestQuerySource source;
    };
    // Two ids and an address make three steps and six queries. Each step carries the same source
    // key that attach uses.
    std::vector<Step> steps;
    for (const QString& id : ids)
        steps.push_back(
            {QStringLiteral("toUserId"), QStringLiteral("fromUserId"), id, FriendRequestQuerySource::byUserId(id)});
    if (!email.isEmpty())
        steps.push_back(
            {QStringLiteral("toEmail"), QStringLiteral("fromEmail"), email, FriendRequestQuerySource::byEmail()});

    for (const Step& step : steps) {
        // Both queries of one id run at once; the ids go one after another.
        auto incoming = fetchPendingFriendRequests(step.incomingField, step.value);
        // QCoro starts a task when it is called, so this query is under way before incoming is
        // awaited. Awaiting each call directly would run them in sequence.
        auto outgoing = fetchOutgoingFriendRequests(step.outgoingField, step.value, generation);
        FriendRequestMap pending = co_await incoming;
        FriendRequestMap sent = co_await outgoing;
        // Results of an ended session, possibly empty maps, would otherwise overwrite the slots of
        // the session that followed.
        if (!self || !self->m_context.isCurrent(generation))
            co_return;
        // Each step publishes on its own, so the first id's requests show before the later ids are
        // read. A failed query arrives as an empty map and empties its slot.
        storeIncoming(step.source, std::move(pending));
        storeOutgoing(step.source, std::move(sent));
    }
}

} // namespace mk
