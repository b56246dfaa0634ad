/*
 * Runs the actions of the friends screen as coroutines and keeps the state that the screen reads
 * back after stateChanged. Public methods set or check that state and start a private run method,
 * which calls the profile or friendship service and then updates the state. When a display name is
 * needed first, the action is parked in m_pendingAction until displayNameCompleted takes it up
 * again.
 */
#include "ui/sharing/FriendsListModel.h"

#include "sharing/FriendshipService.h"
#include "sharing/ProfileService.h"
#include "sharing/SharingParts.h"
#include "ui/sharing/FriendsStore.h"

#include <QPointer>

namespace mk {

// Only the two pointers are copied, so the store and the sharing parts must outlive the model and
// the calls it starts. The assertion checks for null in debug builds only.
FriendsListModel::FriendsListModel(const Services& services, QObject* parent) : QObject(parent), m_s(services)
{
    Q_ASSERT(m_s.friends && m_s.sharing);
}

QString FriendsListModel::removeMessage(const QString& displayName)
{
    return tr("Remove %1 from your friends? They won't be removed from any shared projects.").arg(displayName);
}

// Signals only on a real change, so clearing an already empty marker does not refresh the screen.
void FriendsListModel::setProcessing(std::optional<QString> id)
{
    if (id == m_processingRequestId)
        return;
    m_processingRequestId = std::move(id);
    emit stateChanged();
}

void FriendsListModel::addFriend()
{
    (void)runAddFriend();
}

QCoro::Task<> FriendsListModel::runAddFriend()
{
    // The coroutine does not keep the model alive. After each wait the QPointer tells whether it
    // still exists, and members are touched only after that test.
    QPointer<FriendsListModel> self(this);
    QCoro::Task<bool> asking = m_s.sharing->profile.needsDisplayName();
    const bool needed = co_await std::move(asking);
    if (!self)
        co_return;
    if (needed) {
        // Stored before the signal, so that a slot which completes the prompt at once already
        // finds the action.
        self->m_pendingAction = PendingAction{PendingAction::Kind::addFriend, {}};
        emit self->displayNamePromptRequested();
        co_return;
    }
    emit self->addFriendSheetRequested();
}

void FriendsListModel::acceptRequest(const FriendRequest& request)
{
    if (m_processingRequestId)
        return;
    (void)runAccept(request, true);
}

// The request is taken by value because the caller's reference may be gone when the coroutine
// resumes. checkName is false when the name prompt has just completed; asking again could send the
// user straight back to it.
QCoro::Task<> FriendsListModel::runAccept(FriendRequest request, bool checkName)
{
    QPointer<FriendsListModel> self(this);
    const SharingParts* sharing = m_s.sharing;
    if (checkName) {
        // No progress while the name is checked: the request is not yet
        // being answered.
        QCoro::Task<bool> asking = sharing->profile.needsDisplayName();
        const bool needed = co_await std::move(asking);
        if (!self)
            co_return;
        if (needed) {
            self->m_pendingAction = PendingAction{PendingAction::Kind::acceptRequest, request};
            emit self->displayNamePromptRequested();
            co_return;
        }
    }
    self->setProcessing(request.id);
    QCoro::Task<bool> accepting = sharing->friendships.acceptFriendRequest(request);
    // The result is not used: success and failure both end the progress in the same way.
    co_await std::move(accepting);
    if (self)
        self->setProcessing(std::nullopt);
}

// Unlike accepting, declining needs no display name, so the request is marked at once.
void FriendsListModel::declineRequest(const FriendRequest& request)
{
    if (m_processingRequestId)
        return;
    setProcessing(request.id);
    (void)runDecline(request);
}

QCoro::Task<> FriendsListModel::runDecline(FriendRequest request)
{
    QPointer<FriendsListModel> self(this);
    QCoro::Task<> declining = m_s.sharing->friendships.declineFriendRequest(request);
    co_await std::move(declining);
    if (self)
        self->setProcessing(std::nullopt);
}

// No guard here, so a second cancel may start during the first and takes over the marker. If A and
// then B are cancelled, the marker holds B, and A's return clears it while B's call may still be
// running.
void FriendsListModel::cancelRequest(const FriendRequest& request)
{
    m_cancellingRequestId = request.id;
    emit stateChanged();
    (void)runCancel(request);
}

QCoro::Task<> FriendsListModel::runCancel(FriendRequest request)
{
    QPointer<FriendsListModel> self(this);
    QCoro::Task<bool> cancelling = m_s.sharing->friendships.cancelFriendRequest(request);
    const bool cancelled = co_await std::move(cancelling);
    if (!self)
        co_return;
    // The sent request is dropped from the store only once the service has confirmed the cancel;
    // after a failure its row stays.
    if (cancelled)
        self->m_s.friends->forgetOutgoingFriendRequest(request.id);
    // One marker serves every sent row: the first cancel back clears it.
    self->m_cancellingRequestId.reset();
    emit self->stateChanged();
}

void FriendsListModel::askToRemove(const Friend& friendToRemove)
{
    // Set before the signals so that the screen can read the friend's name for its question.
    m_removingFriend = friendToRemove;
    emit stateChanged();
    emit removeConfirmationRequested();
}

void FriendsListModel::confirmRemove()
{
    if (!m_removingFriend)
        return;
    // The id is copied first, because the reset on the next line destroys the friend it belongs
    // to.
    const QString id = m_removingFriend->id;
    m_removingFriend.reset();
    // The row goes at once; a failed removal is only put back by the store's
    // next delivery, and its sentence shows in the error alert.
    m_s.friends->forgetFriend(id);
    emit stateChanged();
    (void)runRemove(id);
}

// Uses no member after the wait, so it needs no check that the model still exists.
QCoro::Task<> FriendsListModel::runRemove(QString friendshipId)
{
    QCoro::Task<bool> removing = m_s.sharing->friendships.removeFriend(friendshipId);
    co_await std::move(removing);
}

void FriendsListModel::cancelRemove()
{
    m_removingFriend.reset();
    emit stateChanged();
}

void FriendsListModel::displayNameCompleted()
{
    // Taking the action out before running it means a second completion finds nothing and does
    // nothing.
    const std::optional<PendingAction> action = std::exchange(m_pendingAction, std::nullopt);
    if (!action)
        return;
    if (action->kind == PendingAction::Kind::addFriend) {
        emit addFriendSheetRequested();
        return;
    }
    (void)runAccept(action->request, false);
}

} // namespace mk
