#pragma once

#include "sharing/ShareDomain.h"

namespace mk {

namespace docdb {
class DocumentSnapshot;
}
class DirectoryService;

// The user's public profile: the display name, the friend code and whether
// friend requests are welcome, and that switch as another user's profile
// sets it.
class ProfileService : public ShareDomain {
public:
    ProfileService(ShareContext& context, DirectoryService& directory);

    QCoro::Task<std::optional<QString>> getDisplayName();
    QCoro::Task<> saveDisplayName(QString name);
    QCoro::Task<bool> needsDisplayName();
    QCoro::Task<std::optional<QString>> getFriendCode();
    QCoro::Task<QString> generateFriendCode();
    QCoro::Task<bool> getAllowNewFriends();
    QCoro::Task<> setAllowNewFriends(bool allow);
    QCoro::Task<bool> targetAllowsNewFriends(QString userId);

    // Eight characters drawn uniformly from "23456789ABCDEFGHJKMNPQRSTUVWXYZ"
    // with the system's secure random source.
    static QString generateCode();

private:
    // The profile settings of `userId`; none when the read failed (logged as
    // `failureLog`) or the service went away meanwhile.
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> readProfileSettings(QString userId, QString failureLog);
    // Whether `userId` welcomes friend requests; yes unless its settings say no.
    QCoro::Task<bool> readAllowNewFriends(QString userId, QString failureLog);

    DirectoryService& m_directory;
};

} // namespace mk
