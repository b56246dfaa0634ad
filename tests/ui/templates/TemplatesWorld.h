/*
 * Seeds an embedded backend for the template tests and reads back what a user's store makes of it.
 * Data goes in as documents under a user's tree or a shared project and comes out through the
 * listening store, so the template helpers wait until the store shows it and return the store's
 * copy, not the value they wrote. The project helpers only write, and the caller has to settle
 * before reading. SetUp has to run first, as the three user pointers are null until then and the
 * other helpers work through them or the cloud.
 */
#pragma once

#include "sharing/ProfileService.h"
#include "sharing/SharingWorld.h"
#include "sharing/TemplateSharingService.h"
#include "ui/templates/TemplateEditorModel.h"

#include <functional>

namespace mk::test {

// Ann, Bea and Cy over one engine with the rules and the sharing functions
// on; Ann and Bea listen. Helpers put templates, share them and make
// editors for Ann.
class TemplatesWorld : public SharingWorld {
protected:
    // The base goes first, since it sets up what open() works on. Cy is opened and befriended but
    // gets no display name and does not listen.
    void SetUp() override
    {
        SharingWorld::SetUp();
        ann = &open("ann");
        bea = &open("bea");
        cy = &open("cy");
        run(ann->share->parts().profile.saveDisplayName("Ann"));
        run(bea->share->parts().profile.saveDisplayName("Bea"));
        befriend("ann", "bea");
        befriend("ann", "cy");
        listen(*ann);
        listen(*bea);
    }

    TemplateEditorModel::Services editorServices(User& u)
    {
        // The struct holds plain pointers into the user, so an editor made from it must not
        // outlive that user.
        TemplateEditorModel::Services s;
        s.store = u.store.get();
        s.share = u.share.get();
        s.clock = &cloud->clock();
        s.accountUid = u.uid();
        // The name is captured by value because the callback runs long after this function has
        // returned. For Ann it gives "ann name", which differs from the "Ann" saved in her
        // profile.
        const QString name = u.uid() + QStringLiteral(" name");
        s.displayName = [name] { return std::optional<QString>(name); };
        return s;
    }

    static TemplateItem line(const QString& id, const QString& title, qint64 sortOrder)
    {
        return TemplateItem{id, title, sortOrder};
    }

    // A template of `owner`'s own, written as the store would.
    TaskTemplate ownTemplate(User& owner, const QString& id, QList<TemplateItem> items = {})
    {
        TaskTemplate t;
        t.id = id;
        t.name = QStringLiteral("Trip ") + id;
        t.icon = QStringLiteral("airplane");
        t.items = std::move(items);
        // The order is the same for every template made here, so two of them tie on it.
        t.sortOrder = 4;
        t.createdAt = cloud->clock().now();
        t.updatedAt = t.createdAt;
        // The write goes to the owner's tree and comes back through the owner's listener, which
        // therefore has to be on.
        put("mk_users/" + owner.uid() + "/templates/" + id, t.toFirestoreData());
        EXPECT_TRUE(spinUntil([&] { return templateIn(*owner.store, id).has_value(); }));
        return *templateIn(*owner.store, id);
    }

    // `owner` shares its template `id` and adds each member with its rights.
    TaskTemplate shared(User& owner, const QString& id, const QList<std::pair<User*, SharingPermissions>>& members)
    {
        TaskTemplate t = ownTemplate(owner, id, {line("i1", "Pack", 0)});
        // Order matters: share, wait until the store's copy has its shared id, then add members.
        // addMemberToTemplate is given that copy.
        EXPECT_TRUE(run(owner.share->parts().templates.shareTemplate(t, *owner.store)));
        EXPECT_TRUE(
            spinUntil([&] { return templateIn(*owner.store, id) && templateIn(*owner.store, id)->sharedTemplateId; }));
        // The template is read from the store again for each member, not kept from before the
        // loop, so a call gets the newest copy the store has.
        for (const auto& [member, rights] : members)
            EXPECT_TRUE(run(owner.share->parts().templates.addMemberToTemplate(
                *templateIn(*owner.store, id), member->uid(), member->uid() + " display",
                member->uid() + "@example.com", rights)));
        // Lets the last membership changes arrive before the returned copy is taken.
        settle();
        return *templateIn(*owner.store, id);
    }

    void putProject(User& u, const QString& id, qint64 sortOrder, std::function<void(Project&)> shape = {})
    {
        Project p;
        p.id = id;
        p.name = id;
        p.sortOrder = sortOrder;
        p.createdAt = cloud->clock().now();
        p.updatedAt = p.createdAt;
        // The shape runs after the defaults and before the write, so it can override any field,
        // the name and the order included. It is empty by default, and calling an empty
        // std::function would throw.
        if (shape)
            shape(p);
        put("mk_users/" + u.uid() + "/projects/" + id, p.toFirestoreData());
    }
    // Bea owns shared project `id`; Ann is a member with `rights`.
    void sharedProject(const QString& id, SharingPermissions rights, qint64 sortOrder)
    {
        SharedProjectMember owner;
        owner.userId = "bea";
        owner.displayName = "Bea";
        owner.permissions = SharingPermissions::all();
        owner.isOwner = true;
        owner.joinedAt = cloud->clock().now();
        // Ann's entry starts as a copy of Bea's and keeps only joinedAt. Rights and isOwner have
        // to be set again, or Ann would be a second owner with full rights.
        SharedProjectMember member = owner;
        member.userId = "ann";
        member.displayName = "Ann";
        member.permissions = rights;
        member.isOwner = false;
        put("mk_shared_projects/" + id + "/meta/info",
            {{"ownerId", "bea"},
             {"memberIds", docdb::Array{"bea", "ann"}},
             {"members", docdb::Array{owner.toFirestoreData(), member.toFirestoreData()}},
             {"memberLimit", 10}});
        // Ann also gets a project document of her own under the same id, marked as shared. Her
        // sort order lives there, not in the shared document.
        putProject(*ann, id, sortOrder, [](Project& p) { p.isShared = true; });
    }
    // Returns a copy, or nullopt when no template has the id, so a test can use it both to wait
    // for a template and to see that one is gone.
    static std::optional<TaskTemplate> templateIn(const FirestoreService& store, const QString& id)
    {
        for (const TaskTemplate& t : store.templates())
            if (t.id == id)
                return t;
        return std::nullopt;
    }
    static std::optional<TaskTemplate> incomingIn(const FirestoreService& store, const QString& id)
    {
        // Either id will do: the template's own or the shared one. An unset sharedTemplateId never
        // equals the id asked for.
        for (const TaskTemplate& t : store.incomingSharedTemplates())
            if (t.id == id || t.sharedTemplateId == id)
                return t;
        return std::nullopt;
    }

    // Users handed out by open(); the fixture does not own them through these pointers.
    User* ann = nullptr;
    User* bea = nullptr;
    User* cy = nullptr;
};

} // namespace mk::test
