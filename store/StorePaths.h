#pragma once

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/DocumentReference.h"

#include <functional>
#include <optional>

namespace mk {

// Where the store's documents live. The user's tree is named by the
// effective uid, chosen afresh at every call; without one no path of the
// user's tree is built.
class StorePaths {
public:
    using UidSource = std::function<std::optional<QString>()>;

    StorePaths(docdb::Database& db, UidSource effectiveUid) : m_db(db), m_effectiveUid(std::move(effectiveUid)) {}

    std::optional<QString> effectiveUid() const { return m_effectiveUid(); }

    // Whether an id taken from data can name one path segment.
    static bool isValidSegment(const QString& id);

    // mk_users/{uid}/profile/{name}
    std::optional<docdb::DocumentReference> userDoc(const QString& name) const;
    // The user's synced preferences: mk_users/{uid}/profile/settings.
    std::optional<docdb::DocumentReference> profileSettings() const;
    std::optional<docdb::CollectionReference> tasksCollection() const
    {
        return userCollection(QStringLiteral("tasks"));
    }
    std::optional<docdb::CollectionReference> projectsCollection() const
    {
        return userCollection(QStringLiteral("projects"));
    }
    std::optional<docdb::CollectionReference> projectGroupsCollection() const
    {
        return userCollection(QStringLiteral("projectGroups"));
    }
    std::optional<docdb::CollectionReference> templateGroupsCollection() const
    {
        return userCollection(QStringLiteral("templateGroups"));
    }
    std::optional<docdb::CollectionReference> notesCollection() const
    {
        return userCollection(QStringLiteral("notes"));
    }
    std::optional<docdb::CollectionReference> templatesCollection() const
    {
        return userCollection(QStringLiteral("templates"));
    }
    std::optional<docdb::CollectionReference> sharedTemplateRefsCollection() const
    {
        return userCollection(QStringLiteral("shared_templates"));
    }

    // Another user's profile settings document (display names are looked up).
    docdb::DocumentReference profileSettingsOf(const QString& userId) const;
    // A user's reference to a shared-template record.
    docdb::DocumentReference sharedTemplateReference(const QString& userId, const QString& sharedTemplateId) const;

    // With a project id, the template in that project's shared tree; without
    // one, the template in the given user's tree.
    docdb::DocumentReference templateDocument(const QString& id, const std::optional<QString>& projectId,
                                              const QString& userId) const;

    docdb::DocumentReference sharedProjectMetaDocument(const QString& projectId) const;
    docdb::CollectionReference sharedProjectCollection(const QString& projectId, const QString& name) const;

    docdb::DocumentReference sharedTemplateMetaDocument(const QString& sharedTemplateId) const;
    docdb::CollectionReference sharedTemplateMembers(const QString& sharedTemplateId) const;

    docdb::CollectionReference friends() const;
    docdb::CollectionReference friendRequests() const;
    docdb::CollectionReference userEmails() const;
    docdb::CollectionReference friendCodes() const;

    docdb::Database& database() const { return m_db; }

private:
    std::optional<docdb::CollectionReference> userCollection(const QString& name) const;
    docdb::ResourcePath userRoot(const QString& userId) const;

    docdb::Database& m_db;
    UidSource m_effectiveUid;
};

} // namespace mk
