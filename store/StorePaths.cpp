#include "store/StorePaths.h"

#include "cloud/docdb/Database.h"

namespace mk {

using docdb::ResourcePath;

namespace {

const QString kProfile = QStringLiteral("profile");
const QString kProfileSettings = QStringLiteral("settings");

// A shared project or template keeps its owner and members in one meta/info
// document under its id.
ResourcePath metaInfo(const QString& sharedCollection, const QString& id)
{
    return ResourcePath::root()
        .collection(sharedCollection)
        .document(id)
        .collection(QStringLiteral("meta"))
        .document(QStringLiteral("info"));
}

} // namespace

bool StorePaths::isValidSegment(const QString& id)
{
    return !ResourcePath::validateSegment(id).has_value();
}

ResourcePath StorePaths::userRoot(const QString& userId) const
{
    return ResourcePath::root().collection(QStringLiteral("mk_users")).document(userId);
}

std::optional<docdb::DocumentReference> StorePaths::userDoc(const QString& name) const
{
    const auto uid = effectiveUid();
    if (!uid)
        return std::nullopt;
    return docdb::DocumentReference(&m_db, userRoot(*uid).collection(kProfile).document(name));
}

std::optional<docdb::DocumentReference> StorePaths::profileSettings() const
{
    return userDoc(kProfileSettings);
}

std::optional<docdb::CollectionReference> StorePaths::userCollection(const QString& name) const
{
    const auto uid = effectiveUid();
    if (!uid)
        return std::nullopt;
    return docdb::CollectionReference(&m_db, userRoot(*uid).collection(name));
}

docdb::DocumentReference StorePaths::profileSettingsOf(const QString& userId) const
{
    return docdb::DocumentReference(&m_db, userRoot(userId).collection(kProfile).document(kProfileSettings));
}

docdb::DocumentReference StorePaths::sharedTemplateReference(const QString& userId,
                                                             const QString& sharedTemplateId) const
{
    return docdb::DocumentReference(
        &m_db, userRoot(userId).collection(QStringLiteral("shared_templates")).document(sharedTemplateId));
}

docdb::DocumentReference StorePaths::templateDocument(const QString& id, const std::optional<QString>& projectId,
                                                      const QString& userId) const
{
    if (projectId)
        return sharedProjectCollection(*projectId, QStringLiteral("templates")).document(id);
    return docdb::DocumentReference(&m_db, userRoot(userId).collection(QStringLiteral("templates")).document(id));
}

docdb::DocumentReference StorePaths::sharedProjectMetaDocument(const QString& projectId) const
{
    return docdb::DocumentReference(&m_db, metaInfo(QStringLiteral("mk_shared_projects"), projectId));
}

docdb::CollectionReference StorePaths::sharedProjectCollection(const QString& projectId, const QString& name) const
{
    return docdb::CollectionReference(
        &m_db,
        ResourcePath::root().collection(QStringLiteral("mk_shared_projects")).document(projectId).collection(name));
}

docdb::DocumentReference StorePaths::sharedTemplateMetaDocument(const QString& sharedTemplateId) const
{
    return docdb::DocumentReference(&m_db, metaInfo(QStringLiteral("mk_shared_templates"), sharedTemplateId));
}

docdb::CollectionReference StorePaths::sharedTemplateMembers(const QString& sharedTemplateId) const
{
    return docdb::CollectionReference(&m_db, ResourcePath::root()
                                                 .collection(QStringLiteral("mk_shared_templates"))
                                                 .document(sharedTemplateId)
                                                 .collection(QStringLiteral("members")));
}

docdb::CollectionReference StorePaths::friends() const
{
    return m_db.collection(QStringLiteral("mk_friends"));
}

docdb::CollectionReference StorePaths::friendRequests() const
{
    return m_db.collection(QStringLiteral("mk_friend_requests"));
}

docdb::CollectionReference StorePaths::userEmails() const
{
    return m_db.collection(QStringLiteral("mk_user_emails"));
}

docdb::CollectionReference StorePaths::friendCodes() const
{
    return m_db.collection(QStringLiteral("mk_friend_codes"));
}

} // namespace mk
