// The listen cycle: resolving the data tree, attaching the fixed set of
// listeners, and detaching everything with the mirrored state.
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/TextUtil.h"
#include "store/DataIdentity.h"

#include <QPointer>

namespace mk {

docdb::QueryCallback FirestoreService::whileCurrent(std::function<void(const docdb::Result<docdb::QuerySnapshot>&)> fn)
{
    QPointer<FirestoreService> self(this);
    const qint64 generation = m_listenGeneration;
    return [self, generation, fn = std::move(fn)](const docdb::Result<docdb::QuerySnapshot>& r) {
        if (self && self->isCurrent(generation))
            fn(r);
    };
}

docdb::DocumentCallback FirestoreService::whileCurrent(std::function<void(const docdb::Result<docdb::DocumentSnapshot>&)> fn)
{
    QPointer<FirestoreService> self(this);
    const qint64 generation = m_listenGeneration;
    return [self, generation, fn = std::move(fn)](const docdb::Result<docdb::DocumentSnapshot>& r) {
        if (self && self->isCurrent(generation))
            fn(r);
    };
}

void FirestoreService::startListening()
{
    const qint64 generation = ++m_listenGeneration;
    resolveThenAttach(generation);
}

QCoro::Task<> FirestoreService::resolveThenAttach(qint64 generation)
{
    QPointer<FirestoreService> self(this);
    DataIdentity& identity = m_identity;
    co_await identity.resolve(false);
    // A later start or a stop came in between: this start attaches nothing.
    if (!self || !self->isCurrent(generation))
        co_return;
    self->attachListeners();
}

QString FirestoreService::normalizedEmail() const
{
    const auto email = m_identity.email();
    if (!email)
        return {};
    return TextUtil::trimmedWhitespacesAndNewlines(*email).toLower();
}

QStringList FirestoreService::friendQueryIds(const QString& uid) const
{
    QStringList ids = m_identity.allUserIds();
    if (ids.isEmpty())
        ids.append(uid);
    return ids;
}

void FirestoreService::attachListeners()
{
    const auto uid = effectiveUid();
    if (!uid) {
        m_log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"),
                  QStringLiteral("attachListeners skipped: no userId (currentUser nil, effectiveDataUid nil) — listeners NOT attached"));
        return;
    }
    stopListening();

    using QR = docdb::Result<docdb::QuerySnapshot>;
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    m_tasksListener = m_paths.tasksCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onTasks(r); }));
    m_projectsListener = m_paths.projectsCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onProjects(r); }));
    m_projectGroupsListener =
        m_paths.projectGroupsCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onProjectGroups(r); }));
    m_templateGroupsListener =
        m_paths.templateGroupsCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onTemplateGroups(r); }));
    m_settingsListener =
        m_paths.userDoc(QStringLiteral("settings"))->addSnapshotListener(whileCurrent([this](const DR& r) { onSettings(r); }));

    const QStringList ids = friendQueryIds(*uid);
    m_friendDocsByQueryId.clear();
    for (const QString& id : ids) {
        m_friendsListeners.append(m_paths.friends()
                                      .whereArrayContains(QStringLiteral("userIds"), id)
                                      .addSnapshotListener(whileCurrent([this, id, ids](const QR& r) { onFriendships(id, ids, r); })));
    }
    const QString email = normalizedEmail();
    for (const QString& id : ids) {
        const auto source = FriendRequestQuerySource::byUserId(id);
        m_friendRequestsListeners.append(
            m_paths.friendRequests()
                .whereEqualTo(QStringLiteral("toUserId"), id)
                .addSnapshotListener(whileCurrent([this, source](const QR& r) {
                    onIncomingRequests(source, QStringLiteral("pending_friend_req_listener_toUserId"), r);
                })));
        m_outgoingRequestsListeners.append(
            m_paths.friendRequests()
                .whereEqualTo(QStringLiteral("fromUserId"), id)
                .addSnapshotListener(whileCurrent([this, source](const QR& r) {
                    onOutgoingRequests(source, QStringLiteral("outgoing_friend_req_listener_fromUserId"), r);
                })));
    }
    if (!email.isEmpty()) {
        const auto source = FriendRequestQuerySource::byEmail();
        m_friendRequestsEmailListener = m_paths.friendRequests()
                                            .whereEqualTo(QStringLiteral("toEmail"), email)
                                            .addSnapshotListener(whileCurrent([this, source](const QR& r) {
                                                onIncomingRequests(source, QStringLiteral("pending_friend_req_listener_toEmail"), r);
                                            }));
        m_outgoingRequestsEmailListener = m_paths.friendRequests()
                                              .whereEqualTo(QStringLiteral("fromEmail"), email)
                                              .addSnapshotListener(whileCurrent([this, source](const QR& r) {
                                                  onOutgoingRequests(source, QStringLiteral("outgoing_friend_req_listener_fromEmail"), r);
                                              }));
    }
    refreshFriendRequests();

    m_streakListener =
        m_paths.userDoc(QStringLiteral("streaks"))->addSnapshotListener(whileCurrent([this](const DR& r) { onStreaks(r); }));
    m_statsListener = m_paths.userDoc(QStringLiteral("stats"))->addSnapshotListener(whileCurrent([this](const DR& r) { onStats(r); }));
    m_notesListener = m_paths.notesCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onNotes(r); }));
    m_templatesListener = m_paths.templatesCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onTemplates(r); }));
    m_sharedTemplateRefsListener =
        m_paths.sharedTemplateRefsCollection()->addSnapshotListener(whileCurrent([this](const QR& r) { onSharedTemplateRefs(r); }));
}

void FirestoreService::removeAllRegistrations()
{
    for (Registration* single : {&m_tasksListener, &m_projectsListener, &m_projectGroupsListener, &m_templateGroupsListener,
                                 &m_settingsListener, &m_streakListener, &m_statsListener, &m_notesListener,
                                 &m_templatesListener, &m_sharedTemplateRefsListener, &m_friendRequestsEmailListener,
                                 &m_outgoingRequestsEmailListener}) {
        if (*single)
            (*single)->remove();
    }
    for (QList<docdb::ListenerRegistration>* list : {&m_friendsListeners, &m_friendRequestsListeners, &m_outgoingRequestsListeners}) {
        for (docdb::ListenerRegistration& r : *list)
            r.remove();
        list->clear();
    }
    for (RegistrationMap* map : {&m_sharedListeners, &m_sharedNoteListeners, &m_sharedMetaListeners, &m_sharedTemplateListeners,
                                 &m_directSharedTemplateListeners}) {
        for (docdb::ListenerRegistration& r : *map)
            r.remove();
        map->clear();
    }
}

void FirestoreService::stopListening()
{
    ++m_listenGeneration;
    removeAllRegistrations();
    m_sharedProjectInfo.clear();

    setTasks({});
    setDeletedTasks({});
    setProjects({});
    setDeletedProjects({});
    setSharedProjectTasks({});
    setSharedProjectNotes({});
    setSharedProjectTemplates({});
    setIncomingSharedTemplates({});
    setSharedTemplateDetails({});
    setSharedTemplateMembers({});
    setStreakData(std::nullopt);
    setStatsData(std::nullopt);
    setNotes({});
    setTemplates({});
    setDeletedTemplates({});
    setFriends({});
    m_friendDocsByQueryId.clear();
    setPendingFriendRequests({});
    setOutgoingFriendRequests({});
    m_pendingFriendRequestsBySource.clear();
    m_outgoingFriendRequestsBySource.clear();
    m_sharedTemplateReferenceIds.clear();
    setHasLoadedInitialData(false);
}

} // namespace mk
