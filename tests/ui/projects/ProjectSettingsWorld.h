/*
 * Builds the multi-user situation that the project settings tests start from, and gives them
 * helpers that write a project and return it as the store delivered it. Writes go to the backend
 * and come back through a listener, so the helpers wait for the matching record before reading it.
 * Sharing builds on that: a project is first listed, then shared, then given members one by one.
 * SetUp must have run before any helper, since they all lean on the signed-in users it prepares.
 */
#pragma once

#include "ProjectListWorld.h"
#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "ui/projects/ProjectSettingsModel.h"

#include <QSignalSpy>
#include <functional>

namespace mk::test {

// Alice's store and sharing service with the rules on; Bob and Carol are her
// friends and listen too, so shared projects reach them.
class ProjectSettingsWorld : public ProjectListWorld {
protected:
    void SetUp() override
    {
        ProjectListWorld::SetUp();
        // Points at the user that open() returns by reference; the fixture does not delete it.
        bob = &open(QStringLiteral("bob"));
        carol = &open(QStringLiteral("carol"));
        befriend(QStringLiteral("alice"), QStringLiteral("bob"));
        befriend(QStringLiteral("alice"), QStringLiteral("carol"));
        listen(*bob);
        listen(*carol);
    }

    // Pass std::nullopt as `uid` to get services with no user, as opposed to the default of Alice.
    ProjectSettingsModel::Services services(std::optional<QString> uid = QStringLiteral("alice"))
    {
        return {alice->store.get(), alice->share.get(), &cloud->clock(), std::move(uid)};
    }

    // Returns a copy, so the result stays valid when the store later replaces its list;
    // std::nullopt means the id is not listed.
    static std::optional<Project> listed(const FirestoreService& s, const QString& id)
    {
        for (const Project& p : s.projects())
            if (p.id == id)
                return p;
        return std::nullopt;
    }

    // Alice's project `id`, written and delivered to her store.
    Project putListed(const QString& id, qint64 sortOrder, const std::function<void(Project&)>& shape = {})
    {
        Project p = project(id, sortOrder);
        p.name = QStringLiteral("Project ") + id;
        // Runs after the default name is set, so a caller's `shape` can override the name as well
        // as any other field.
        if (shape)
            shape(p);
        putProject(p);
        waitFor(
            [&] {
                const auto l = listed(store(), id);
                // Compares fields and not just the id, so an older record under the same id does
                // not end the wait early.
                return l && l->name == p.name && l->sortOrder == p.sortOrder && l->groupId == p.groupId;
            },
            "project listed");
        return *listed(store(), id);
    }

    // The record as stored in Alice's tree.
    std::optional<Project> storedProject(const QString& id)
    {
        const auto data = stored("mk_users/alice/projects/" + id);
        return data ? Project::from(*data) : std::nullopt;
    }

    // Alice shares `id` and adds each friend with all four permissions.
    Project sharedWith(const QString& id, const QStringList& friends)
    {
        const Project p = putListed(id, 0);
        // Sharing has to finish before members are added, as the membership calls below act on the
        // project by its id.
        EXPECT_TRUE(run(alice->share->parts().projects.shareProject(p, store())));
        for (const QString& uid : friends)
            EXPECT_TRUE(run(alice->share->parts().membership.addMemberToProject(id, uid, uid + QStringLiteral(" name"),
                                                                                uid + QStringLiteral("@example.com"),
                                                                                SharingPermissions::all())));
        waitFor(
            [&] {
                const auto now = listed(store(), id);
                // The extra one is the owner: with Bob and Carol as friends the wait ends at three
                // members.
                return now && now->isShared && now->members && now->members->size() == friends.size() + 1;
            },
            "shared project with its members");
        return *listed(store(), id);
    }

    User* bob = nullptr;
    User* carol = nullptr;
};

} // namespace mk::test
