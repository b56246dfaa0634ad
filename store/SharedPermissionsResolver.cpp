/*
 * Works out the rights by going from ownership to ever weaker evidence: the project's own
 * permissions, the user's entry in the member list, then bare membership by id. None means that
 * nothing in the project value speaks for the user.
 */
#include "store/SharedPermissionsResolver.h"

namespace mk {

std::optional<SharingPermissions> SharedPermissionsResolver::resolve(const Project& project,
                                                                     const std::optional<QString>& userId)
{
    if (!project.isShared)
        return SharingPermissions::all();
    const bool amOwner = project.amOwner.value_or(false);
    // Signed out, there is no id to compare, so only the owner flag and the project's own
    // permissions count.
    if (!userId) {
        if (amOwner)
            return SharingPermissions::all();
        return project.myPermissions;
    }
    if (amOwner)
        return SharingPermissions::all();
    if (project.ownerId == *userId)
        return SharingPermissions::all();
    if (project.myPermissions)
        return project.myPermissions;
    if (project.members) {
        for (const SharedProjectMember& member : *project.members) {
            if (member.userId == *userId)
                return member.isOwner ? SharingPermissions::all() : member.permissions;
        }
    }
    if (project.memberIds && project.memberIds->contains(*userId))
        return SharingPermissions::all();
    return std::nullopt;
}

} // namespace mk
