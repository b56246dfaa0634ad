// Templates shared with friends: the record beside the owner's template, its
// members and their references, and stopping the sharing, over one engine
// with the access rules on.
#include "SharingWorld.h"
#include "sharing/ProfileService.h"
#include "sharing/TemplateSharingService.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;

namespace {

class TemplateSharingTest : public SharingWorld {
protected:
    // Writes the template into the owner's tree through the admin client and returns the same
    // value. A listening store learns of it only with a later delivery, so the tests wait for it
    // before they pass the store on.
    TaskTemplate personalTemplate(const QString& owner, const QString& id)
    {
        TaskTemplate t;
        t.id = id;
        t.name = "Trip";
        t.icon = "airplane";
        t.items = {TemplateItem{"i1", "Pack", 0}, TemplateItem{"i2", "Passport", 1}};
        t.createdAt = cloud->clock().now();
        t.updatedAt = t.createdAt;
        put("mk_users/" + owner + "/templates/" + id, t.toFirestoreData());
        return t;
    }
    static SharingPermissions viewOnly() { return SharingPermissions{true, false, false, false}; }
    // Keeps the stored order, so comparisons also check that new members are appended. A missing
    // record or field gives an empty list.
    QStringList memberIdsOf(const QString& sid)
    {
        QStringList out;
        if (auto record = stored("mk_shared_templates/" + sid + "/meta/info"))
            if (const docdb::Value* v = record->value("memberIds"); v && v->asArray())
                for (const auto& e : *v->asArray())
                    out << *e.asString();
        return out;
    }
    // Returns a copy of what the store holds at this moment; later deliveries do not change it, so
    // the tests ask again when they need the newer state.
    static std::optional<TaskTemplate> templateIn(const FirestoreService& store, const QString& id)
    {
        for (const TaskTemplate& t : store.templates())
            if (t.id == id)
                return t;
        return std::nullopt;
    }
};

// A shares, adds B and C, C leaves, B (full access) renames the template in
// the record, A stops sharing: A's template comes home with B's name, and
// nobody keeps a reference.
TEST_F(TemplateSharingTest, ShareAddLeaveEditAndUnshare)
{
    User& a = open("A");
    User& b = open("B");
    User& c = open("C");
    // Saved before sharing, because the record and the members' references are expected to carry
    // this name as ownerName.
    run(a.share->parts().profile.saveDisplayName("Ada"));
    // Both friendships are needed, since only friends can be added to a template.
    befriend("A", "B");
    befriend("A", "C");
    // Only A needs a store, as sharing and unsharing take one. B and C act through their service
    // or their raw database client.
    listen(a);
    const TaskTemplate trip = personalTemplate("A", "tpl1");
    ASSERT_TRUE(spinUntil([&] { return templateIn(*a.store, "tpl1").has_value(); }));

    ASSERT_TRUE(run(a.share->parts().templates.shareTemplate(trip, *a.store)))
        << a.share->shareError().value_or("").toStdString();
    const auto record = stored("mk_shared_templates/tpl1/meta/info");
    ASSERT_TRUE(record);
    EXPECT_EQ(field(record, "ownerId"), "A");
    EXPECT_EQ(field(record, "ownerName"), "Ada");
    EXPECT_EQ(field(record, "name"), "Trip");
    EXPECT_EQ(memberIdsOf("tpl1"), QStringList{"A"});
    EXPECT_EQ(*record->value("memberLimit")->asInt(), 10);
    EXPECT_TRUE(stored("mk_shared_templates/tpl1/members/A"));
    // Polled instead of read once, so the check holds even if the owner's own copy is marked after
    // shareTemplate has returned.
    EXPECT_TRUE(spinUntil([&] { return field(stored("mk_users/A/templates/tpl1"), "sharedTemplateId") == "tpl1"; }));

    ASSERT_TRUE(run(a.share->parts().templates.addMemberToTemplate(
        *templateIn(*a.store, "tpl1"), "B", "Bea", QString("b@example.com"), SharingPermissions::all())));
    // trip was built before the sharing and has neither an owner nor a shared id. Setting the
    // owner alone is enough for the id to be taken from the template itself, whereas a template
    // with neither is turned away, as the AddUnshared row shows.
    TaskTemplate ownedOnly = trip;
    ownedOnly.ownerId = "A";
    ASSERT_TRUE(run(a.share->parts().templates.addMemberToTemplate(ownedOnly, "C", "Cy", std::nullopt, viewOnly())))
        << "a copy with an owner but no shared id is added to under its own id: "
        << a.share->shareError().value_or("").toStdString();
    EXPECT_EQ(memberIdsOf("tpl1"), (QStringList{"A", "B", "C"}));
    const auto reference = stored("mk_users/B/shared_templates/tpl1");
    EXPECT_EQ(field(reference, "ownerId"), "A");
    EXPECT_EQ(field(reference, "ownerName"), "Ada");
    EXPECT_EQ(field(reference, "name"), "Trip");
    EXPECT_EQ(field(reference, "icon"), "airplane");
    EXPECT_EQ(field(stored("mk_shared_templates/tpl1/members/C"), "displayName"), "Cy");

    const Timestamp stamp = *stored("mk_shared_templates/tpl1/meta/info")->value("updatedAt")->asTimestamp();
    // Without moving the clock, a second write could carry the same time and go unnoticed.
    cloud->clock().advanceSeconds(5);
    // The repeated call offers B view-only rights. As nothing may be written, B keeps full access,
    // and the rename further down depends on that.
    EXPECT_TRUE(run(a.share->parts().templates.addMemberToTemplate(ownedOnly, "B", "Bea", std::nullopt, viewOnly())));
    EXPECT_FALSE(a.share->shareError());
    EXPECT_EQ(*stored("mk_shared_templates/tpl1/meta/info")->value("updatedAt")->asTimestamp(), stamp)
        << "adding a member twice writes nothing";

    // C leaves through its own service. Afterwards C is added again so that the owner's way of
    // removing someone can be tried from the same state, and both must end alike.
    ASSERT_TRUE(run(c.share->parts().templates.removeMemberFromTemplate("tpl1", "C")))
        << c.share->shareError().value_or("").toStdString();
    EXPECT_FALSE(stored("mk_users/C/shared_templates/tpl1"));
    EXPECT_FALSE(stored("mk_shared_templates/tpl1/members/C"));
    EXPECT_EQ(memberIdsOf("tpl1"), (QStringList{"A", "B"}));
    ASSERT_TRUE(run(a.share->parts().templates.addMemberToTemplate(ownedOnly, "C", "Cy", std::nullopt, viewOnly())));
    ASSERT_TRUE(run(a.share->parts().templates.removeMemberFromTemplate("tpl1", "C"))) << "the owner removes a member";
    EXPECT_FALSE(stored("mk_users/C/shared_templates/tpl1"));
    EXPECT_EQ(memberIdsOf("tpl1"), (QStringList{"A", "B"}));
    // The members array has to shrink along with memberIds, or the two would disagree about who
    // belongs.
    EXPECT_EQ(stored("mk_shared_templates/tpl1/meta/info")->value("members")->asArray()->size(), 2u);

    // The write reports an optional error, so false means success. It goes straight into the
    // shared record as a merge, which leaves the owner and the members as they are.
    ASSERT_FALSE(QCoro::waitFor(b.client->database->document("mk_shared_templates/tpl1/meta/info")
                                    .set(Map{{"name", "Road trip"}, {"icon", "car"}}, docdb::SetOptions::merge())));

    // B's rename was written to the shared record alone, so it reaches A's own document only if it
    // is carried over before the record is deleted.
    ASSERT_TRUE(run(a.share->parts().templates.unshareTemplate(*templateIn(*a.store, "tpl1"), *a.store)))
        << a.share->shareError().value_or("").toStdString();
    const auto home = stored("mk_users/A/templates/tpl1");
    ASSERT_TRUE(home);
    EXPECT_EQ(field(home, "name"), "Road trip") << "the member's edit survives";
    EXPECT_EQ(field(home, "icon"), "car");
    // Checked on the map, because field() gives an empty string both for an absent key and for an
    // empty one.
    for (const char* key : {"sharedTemplateId", "ownerId", "ownerName"})
        EXPECT_FALSE(home->contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(home->value("items")->asArray()->size(), 2u);
    EXPECT_FALSE(stored("mk_users/B/shared_templates/tpl1"));
    // The member documents form a collection of their own beside the record, so their removal is
    // checked separately.
    EXPECT_TRUE(idsIn("mk_shared_templates/tpl1/members").isEmpty());
    EXPECT_FALSE(stored("mk_shared_templates/tpl1/meta/info"));
}

// Sharing again keeps the members; a record that someone else owns is not
// taken over.
TEST_F(TemplateSharingTest, SharingAgainKeepsMembersAndAnothersRecordIsRefused)
{
    User& a = open("A");
    User& c = open("C");
    befriend("A", "B");
    listen(a);
    TaskTemplate trip = personalTemplate("A", "tpl1");
    ASSERT_TRUE(spinUntil([&] { return templateIn(*a.store, "tpl1").has_value(); }));
    ASSERT_TRUE(run(a.share->parts().templates.shareTemplate(trip, *a.store)));
    // The copy handed to addMemberToTemplate below comes from the store, so it must have received
    // its shared id first.
    ASSERT_TRUE(spinUntil([&] { return templateIn(*a.store, "tpl1")->sharedTemplateId.has_value(); }));
    ASSERT_TRUE(run(a.share->parts().templates.addMemberToTemplate(*templateIn(*a.store, "tpl1"), "B", "Bea",
                                                                   std::nullopt, viewOnly())));
    // This value still has no shared id from the first round. Sharing it again must find the
    // record under the template's own id, take over the new name and leave B in place.
    trip.name = "Renamed";
    ASSERT_TRUE(run(a.share->parts().templates.shareTemplate(trip, *a.store)));
    EXPECT_EQ(memberIdsOf("tpl1"), (QStringList{"A", "B"}));
    EXPECT_EQ(field(stored("mk_shared_templates/tpl1/meta/info"), "name"), "Renamed");

    listen(c);
    // A record's id is the id of the template, so C's own "tpl1" meets the record A already has.
    // C's template names no other owner, so it is the stored record that has to give C away. The
    // sentence therefore carries the prefix of a failed write, which the ShareOthersCopy row
    // lacks.
    TaskTemplate mine = personalTemplate("C", "tpl1");
    ASSERT_TRUE(spinUntil([&] { return templateIn(*c.store, "tpl1").has_value(); }));
    EXPECT_FALSE(run(c.share->parts().templates.shareTemplate(mine, *c.store)));
    EXPECT_EQ(c.share->shareError().value_or(""), "Failed to share template: Only the template owner can share it.");
    EXPECT_TRUE(logged("shareTemplate Firestore write failed"));
    EXPECT_EQ(field(stored("mk_shared_templates/tpl1/meta/info"), "ownerId"), "A");
    EXPECT_FALSE(stored("mk_shared_templates/tpl1/members/C"));
}

// Each refusal: its sentence, and nothing written anywhere.
struct Refusal {
    // Becomes the last part of the test's name.
    const char* name;
    // Runs as the given user against the world below; answers the result.
    std::function<bool(ShareService&, FirestoreService*)> action;
    const char* who;
    // Compared with the whole of shareError(), prefix included.
    const char* sentence;
};

MK_PRINT_ROW_AS(Refusal, name)

class TemplateRefusalTest : public TemplateSharingTest, public ::testing::WithParamInterface<Refusal> {};

// The template as a device holds it once it is shared, with the shared id equal to its own. No
// record needs to exist behind it, which is how the rows about "gone" work.
TaskTemplate sharedCopy(const QString& id, const QString& owner)
{
    TaskTemplate t;
    t.id = id;
    t.name = "Trip";
    t.sharedTemplateId = id;
    t.ownerId = owner;
    return t;
}

// Seeds the world, lets the row's user sign in and listen, runs the action, and compares every raw
// document with the state just before it.
TEST_P(TemplateRefusalTest, RefusalsHaveTheirSentenceAndWriteNothing)
{
    // A owns "full" (A and nine friends) and "tpl1" (A and member B); D is
    // nobody's friend; "gone" has no record.
    const Refusal& row = GetParam();
    // C and E are friends of A so that their rows fail for the intended reason: C because B does
    // the adding, E because the template is full. D is left out and fails for not being a friend.
    for (const char* f : {"B", "C", "E"})
        befriend("A", f);
    // B has full permissions here, which shows that adding people depends on ownership and not on
    // permissions.
    Map one{{"id", "tpl1"},
            {"name", "Trip"},
            {"ownerId", "A"},
            {"memberIds", Array{"A", "B"}},
            {"members", Array{Map{{"userId", "A"}},
                              Map{{"userId", "B"}, {"permissions", SharingPermissions::all().toFirestoreData()}}}}};
    put("mk_shared_templates/tpl1/meta/info", one);
    put("mk_shared_templates/tpl1/members/A", {{"userId", "A"}});
    put("mk_shared_templates/tpl1/members/B", {{"userId", "B"}});
    // Ends up with ten ids, A and F1 to F9. E would be the eleventh, one more than the limit of 10
    // that a newly shared record states.
    Array nine{"A"};
    for (int i = 1; i <= 9; ++i)
        nine.push_back("F" + QString::number(i));
    put("mk_shared_templates/full/meta/info",
        {{"id", "full"}, {"name", "Full"}, {"ownerId", "A"}, {"memberIds", nine}});
    User& user = open(QString::fromLatin1(row.who));
    listen(user);
    settle();
    // Taken once the store is listening and has settled, so writes made while starting up are not
    // counted against the action.
    const auto before = cloud->engine()->rawDocuments();
    ASSERT_TRUE(before.ok());

    EXPECT_FALSE(row.action(*user.share, user.store.get()));
    EXPECT_EQ(user.share->shareError().value_or(""), QString::fromLatin1(row.sentence));
    settle();
    EXPECT_EQ(*cloud->engine()->rawDocuments(), *before);
}

// The rows are built before any fixture exists, so an action can hold only values and gets its
// service and store when the test runs.
std::vector<Refusal> refusals()
{
    using S = ShareService;
    using F = FirestoreService;
    // The copy names A as the owner whoever runs the row, and the member's id doubles as the
    // display name. The inner function captures by value because it is called long after add has
    // returned.
    auto add = [](QString sid, QString member) {
        return [=](S& s, F*) {
            return run(s.parts().templates.addMemberToTemplate(sharedCopy(sid, "A"), member, member, std::nullopt,
                                                               SharingPermissions::all()));
        };
    };
    // Needs no template, only the id, so what the user may do has to be decided from the record.
    // F1 and F2 are both members of "full" and neither owns it.
    auto remove = [](QString sid, QString member) {
        return [=](S& s, F*) { return run(s.parts().templates.removeMemberFromTemplate(sid, member)); };
    };
    // Some sentences come with a "Failed to" prefix and some stand alone, and the rows pin down
    // which. UnshareGoneRecord expects the same answer as UnshareByMember although its copy names
    // A as the owner: without a record, ownership cannot be shown.
    return {
        {"AddByNonOwner", add("tpl1", "C"), "B", "Failed to add person: Only the template owner can add people"},
        {"AddNonFriend", add("tpl1", "D"), "A", "Failed to add person: Only friends can be added"},
        {"AddOverLimit", add("full", "E"), "A", "Failed to add person: Template sharing is at its member limit"},
        {"AddToMissingRecord", add("gone", "C"), "A", "Failed to add person: Template not found"},
        {"AddUnshared",
         [](S& s, F*) {
             TaskTemplate t;
             t.id = "loose";
             return run(s.parts().templates.addMemberToTemplate(t, "C", "C", std::nullopt, SharingPermissions::all()));
         },
         "A", "Share the template first."},
        {"RemoveOwnerByOwner", remove("tpl1", "A"), "A",
         "Failed to remove person: The owner cannot be removed from the template"},
        {"RemoveOwnerByMember", remove("tpl1", "A"), "B",
         "Failed to remove person: The owner cannot be removed from the template"},
        {"RemoveOtherByMember", remove("full", "F1"), "F2",
         "Failed to remove person: Only the owner can remove other people"},
        {"RemoveFromMissingRecord", remove("gone", "B"), "A", "Failed to remove person: Template not found"},
        {"ShareOthersCopy",
         [](S& s, F* f) { return run(s.parts().templates.shareTemplate(sharedCopy("tpl1", "A"), *f)); }, "B",
         "Only the template owner can share it."},
        {"UnshareByMember",
         [](S& s, F* f) { return run(s.parts().templates.unshareTemplate(sharedCopy("tpl1", "A"), *f)); }, "B",
         "Only the template owner can stop sharing."},
        {"UnshareGoneRecord",
         [](S& s, F* f) { return run(s.parts().templates.unshareTemplate(sharedCopy("gone", "A"), *f)); }, "A",
         "Only the template owner can stop sharing."},
    };
}

// Row names must be unique and consist of letters and digits, as they end up in the test names.
INSTANTIATE_TEST_SUITE_P(Rows, TemplateRefusalTest, ::testing::ValuesIn(refusals()),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
