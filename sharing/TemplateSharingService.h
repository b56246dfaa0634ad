#pragma once

#include "models/TaskTemplate.h"
#include "sharing/ShareDomain.h"

namespace mk {

namespace docdb {
class DocumentReference;
}
class FirestoreService;
class ProfileService;

// Shared templates stay in the owner's tree; a record beside it carries a
// copy with the member list, and each member gets a reference.
class TemplateSharingService : public ShareDomain {
public:
    TemplateSharingService(ShareContext& context, ProfileService& profile);

    QCoro::Task<bool> shareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);
    QCoro::Task<bool> addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId, QString friendName,
                                          std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> removeMemberFromTemplate(QString sharedTemplateId, QString memberId);
    QCoro::Task<bool> unshareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);

    static const QString notTemplateOwnerMessage;
    static const QString onlyFriendsMessage;

private:
    docdb::DocumentReference sharedTemplateMetaRef(const QString& sharedId) const;
    docdb::DocumentReference sharedTemplateMemberRef(const QString& sharedId, const QString& memberId) const;
    docdb::DocumentReference userSharedTemplateRef(const QString& userId, const QString& sharedId) const;

    ProfileService& m_profile;
};

} // namespace mk
