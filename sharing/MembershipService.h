#pragma once

#include "models/SharedProjectMember.h"
#include "sharing/ShareDomain.h"

namespace mk {

namespace docdb {
class DocumentReference;
}

// Who belongs to a shared project: adding friends, their rights, removing
// members and leaving. The owner is never removed.
class MembershipService : public ShareDomain {
public:
    using ShareDomain::ShareDomain;

    QCoro::Task<bool> addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                         std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> updateMemberPermissions(QString projectId, QString memberId, SharingPermissions permissions);
    // Removes a member (also oneself).
    QCoro::Task<bool> removeMember(QString projectId, QString memberId);
    QCoro::Task<bool> leaveProject(QString projectId);

    // The function, then the fallback; the caller has just refreshed the
    // token (one refresh serves a group of removals).
    QCoro::Task<bool> removeMemberWithFreshToken(QString projectId, QString memberId);
    // The project's reference in a member's own tree.
    docdb::DocumentReference memberProjectRef(const QString& memberId, const QString& projectId) const;

    static const QString ownerCannotBeRemovedMessage;

private:
    // What a change of one member of a shared project writes: the shared
    // information, the member's entry beside it and the member's reference.
    struct MemberDocuments;
    MemberDocuments memberDocuments(const QString& projectId, const QString& memberId) const;
    QCoro::Task<bool> removeMemberViaFirestore(QString projectId, QString memberId);
    QCoro::Task<bool> addMemberViaFirestore(QString projectId, QString memberId, QString displayName,
                                            std::optional<QString> email, SharingPermissions permissions);
};

} // namespace mk
