/*
 * Turns names and ids into database references under the user trees and the shared trees. The
 * functions for the signed-in user's own tree ask for the effective uid on each call and return an
 * empty optional without one, so callers have to check before use. The functions that are given an
 * id, or that name a top-level collection, return a reference directly. Each reference is built on
 * the one database handed to the constructor, which is held by reference and has to outlive this
 * object.
 */
#include "store/StorePaths.h"

#include "access/DataPaths.h"
#include "cloud/docdb/Database.h"

namespace mk {

using docdb::ResourcePath;

namespace {

// Used by userDoc only. profileSettings takes its whole path from DataPaths, so changing this name
// alone would make userDoc("settings") and profileSettings() point at different documents.
const QString kProfile = QStringLiteral("profile");

} // namespace

bool StorePaths::isValidSegment(const QString& id)
{
    // validateSegment answers with an optional that holds the objection, so an empty answer is
    // what makes the id valid.
    return !ResourcePath::validateSegment(id).has_value();
}

ResourcePath StorePaths::userRoot(const QString& userId) const
{
    return DataPaths::userRoot(userId);
}

std::optional<docdb::DocumentReference> StorePaths::userDoc(const QString& name) const
{
    // The uid is read once into a local, so the check and the path speak of the same user even if
    // the source answers differently a moment later.
    const auto uid = effectiveUid();
    if (!uid)
        return std::nullopt;
    return docdb::DocumentReference(&m_db, userRoot(*uid).collection(kProfile).document(name));
}

std::optional<docdb::DocumentReference> StorePaths::profileSettings() const
{
    const auto uid = effectiveUid();
    if (!uid)
        return std::nullopt;
    return docdb::DocumentReference(&m_db, DataPaths::profileSettings(*uid));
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
    return docdb::DocumentReference(&m_db, DataPaths::profileSettings(userId));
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
    // What counts is whether the optional is set, not its text: an empty project id still takes
    // the shared branch. With a project id the user id is ignored, so project "p1" and id "t1"
    // give document "t1" in the "templates" collection of p1, whoever asks.
    if (projectId)
        return sharedProjectCollection(*projectId, QStringLiteral("templates")).document(id);
    return docdb::DocumentReference(&m_db, userRoot(userId).collection(QStringLiteral("templates")).document(id));
}

docdb::DocumentReference StorePaths::sharedProjectMetaDocument(const QString& projectId) const
{
    return docdb::DocumentReference(&m_db, DataPaths::sharedProjectInfo(projectId));
}

docdb::CollectionReference StorePaths::sharedProjectCollection(const QString& projectId, const QString& name) const
{
    return docdb::CollectionReference(&m_db, DataPaths::sharedProjectCollection(projectId, name));
}

docdb::DocumentReference StorePaths::sharedTemplateMetaDocument(const QString& sharedTemplateId) const
{
    return docdb::DocumentReference(&m_db, DataPaths::sharedTemplateInfo(sharedTemplateId));
}

docdb::CollectionReference StorePaths::sharedTemplateMembers(const QString& sharedTemplateId) const
{
    return docdb::CollectionReference(&m_db,
                                      DataPaths::sharedTemplateCollection(sharedTemplateId, QStringLiteral("members")));
}

docdb::CollectionReference StorePaths::friends() const
{
    return docdb::CollectionReference(&m_db, DataPaths::tree(DataPaths::friends()));
}

docdb::CollectionReference StorePaths::friendRequests() const
{
    return docdb::CollectionReference(&m_db, DataPaths::tree(DataPaths::friendRequests()));
}

docdb::CollectionReference StorePaths::userEmails() const
{
    return docdb::CollectionReference(&m_db, DataPaths::tree(DataPaths::userEmails()));
}

docdb::CollectionReference StorePaths::friendCodes() const
{
    return docdb::CollectionReference(&m_db, DataPaths::tree(DataPaths::friendCodes()));
}

} // namespace mk
