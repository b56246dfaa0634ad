// Turning the user's Inbox into a shared project of its own.
#include "sharing/ProjectSharingService.h"

#include "cloud/docdb/Value.h"
#include "platform/Clock.h"
#include "store/FirestoreService.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Builds a shared project out of the tasks and notes that name no project, where a missing and an
// empty id count alike. There is no record to start from, so sharePersonalInbox makes up the whole
// project itself, passes projectless to moveIntoSharedTree as the test for what moves, and adds
// the user's record once the move is done.
bool projectless(const std::optional<QString>& projectId)
{
    return !projectId || projectId->isEmpty();
}

} // namespace

QCoro::Task<bool> ProjectSharingService::sharePersonalInbox(FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    const QString inboxId = QStringLiteral("inbox_") + *uid;
    QCoro::Task<std::optional<SharedProjectMember>> naming = newTreeOwner(inboxId, store);
    const std::optional<SharedProjectMember> owner = co_await std::move(naming);
    if (!owner)
        co_return false;
    QPointer<ProjectSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);

    const Timestamp now = clock().now();
    Project inbox;
    inbox.id = inboxId;
    inbox.name = owner->displayName + QStringLiteral("'s Inbox");
    inbox.icon = QStringLiteral("tray.fill");
    inbox.sortOrder = -1;
    inbox.defaultView = ProjectViewMode::list;
    inbox.kanbanColumns = QStringList{QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
    inbox.createdAt = now;
    inbox.updatedAt = now;
    inbox.isShared = true;
    inbox.isPersonalInbox = true;
    inbox.sharedProjectId = inboxId;
    inbox.members = QList<SharedProjectMember>{*owner};
    inbox.memberLimit = kMemberLimit;
    inbox.myPermissions = SharingPermissions::all();
    inbox.amOwner = true;
    docdb::Map encoded = inbox.toFirestoreData();
    // The owner id goes into the tree's information only, not into the local project. A resumed
    // run compares it with the uid and refuses the tree when they differ.
    encoded[QStringLiteral("ownerId")] = *uid;
    encoded[QStringLiteral("memberIds")] = docdb::Array{*uid};
    encoded[QStringLiteral("members")] = docdb::Array{owner->toFirestoreData()};

    // Notes take the Inbox id too: the store writes a note into a shared
    // tree only when its project names one, so a note edited later stays
    // where the Inbox is.
    const TreeMoveTexts texts{QStringLiteral("Failed to create shared inbox: "),
                              QStringLiteral("sharePersonalInbox meta/info Firestore write failed"),
                              QStringLiteral("Failed to migrate inbox tasks: "),
                              QStringLiteral("sharePersonalInbox task batch commit failed"),
                              QStringLiteral("Failed to migrate inbox notes: "),
                              QStringLiteral("sharePersonalInbox note batch commit failed"),
                              QStringLiteral("Failed to share inbox: "),
                              QStringLiteral("sharePersonalInbox final batch commit failed"),
                              inboxId};
    std::optional<docdb::Map> existing;
    // Without a source project id the full collections are read and filtered by projectless, and
    // no record is marked beforehand, since the Inbox has none yet.
    QCoro::Task<bool> moving = moveIntoSharedTree(texts, *uid, inboxId, encoded, *owner, projectless, std::nullopt,
                                                  store, &existing);
    const bool moved = co_await std::move(moving);
    if (!self || !storeAlive || !moved)
        co_return false;
    // Copies the stored member ids as well, which is why they are cleared after this call and not
    // before.
    keepStoredMembers(inbox, existing);
    // The user's own record names no members; the shared information does.
    inbox.memberIds.reset();
    // A resumed Inbox keeps the time its tree was first made: begun on Monday and finished on
    // Wednesday, it stays created on Monday.
    if (existing)
        if (const auto stored = Project::from(*existing, clock()))
            inbox.createdAt = stored->createdAt;
    // Comes last because resumeCutShares takes this record as the sign that the Inbox is done;
    // with the record added earlier, a cut move would not be found again.
    store.addProject(inbox);
    co_return true;
}

} // namespace mk
