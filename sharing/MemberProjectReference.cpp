/*
 * Assembles the fields of a member's reference to a shared project from the values passed in. It
 * reads and stores nothing itself, so the caller decides where the map goes and when.
 */
#include "sharing/MemberProjectReference.h"

namespace mk {

docdb::Map memberProjectReference(const QString& projectId, const QString& name, const QString& ownerId,
                                  const docdb::Array& memberIds, const SharingPermissions& permissions,
                                  const Timestamp& now)
{
    // The project id fills both id and sharedProjectId. The editor role and amOwner false are
    // fixed, so the map fits an added member and not the owner.
    return {{QStringLiteral("id"), projectId},
            {QStringLiteral("name"), name},
            {QStringLiteral("isShared"), true},
            {QStringLiteral("sharedProjectId"), projectId},
            {QStringLiteral("sortOrder"), qint64(999)},
            {QStringLiteral("defaultView"), QStringLiteral("list")},
            {QStringLiteral("kanbanColumns"),
             docdb::Array{QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")}},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("updatedAt"), now},
            {QStringLiteral("ownerId"), ownerId},
            {QStringLiteral("memberIds"), memberIds},
            {QStringLiteral("myPermissions"), permissions.toFirestoreData()},
            {QStringLiteral("myRole"), QStringLiteral("editor")},
            {QStringLiteral("amOwner"), false},
            {QStringLiteral("hideFromToday"), false}};
}

} // namespace mk
