// Activity feeds: the server-side trigger writes one event per changed task
// and membership change, with the committing user as actor; the activity
// service follows a project's newest events.
#include "SharingWorld.h"
#include "support/ParamNames.h"

#include "cloud/functions/HTTPSCallable.h"
#include "sharing/ActivityService.h"
#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/UnshareService.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;

namespace {

// One entry of the project's members array; info() builds the matching memberIds list.
Map member(const QString& id, const QString& name, SharingPermissions p, bool owner = false)
{
    return {{"userId", id}, {"displayName", name}, {"permissions", p.toFirestoreData()}, {"isOwner", owner}};
}

// A owns project "p" with member B (full access) and the task "t1" "Milk";
// B's profile names it "Bea", A has none. C is A's friend.
class ActivityWorld : public SharingWorld {
public:
    using SharingWorld::put;

protected:
    // The base world comes first, since everything after it writes into its cloud. The trigger
    // tests assert that this seeding leaves the feed empty.
    void SetUp() override
    {
        SharingWorld::SetUp();
        befriend("A", "B");
        befriend("A", "C");
        put("mk_users/B/profile/settings", {{"displayName", "Bea"}});
        put("mk_shared_projects/p/meta/info", info({"A", "B"}, SharingPermissions::all()));
        put("mk_shared_projects/p/tasks/t1", {{"id", "t1"}, {"title", "Milk"}, {"isCompleted", false}});
    }

public:
    // Builds the whole project document. A is always the owner with full permissions, whatever
    // forB says; forB goes to every other id. memberIds and members are filled in the same loop so
    // they cannot disagree. Public, because the row lambdas outside the class call it.
    Map info(const QStringList& ids, SharingPermissions forB)
    {
        Array members;
        Array idArray;
        for (const QString& id : ids) {
            idArray.push_back(id);
            members.push_back(id == "A" ? member("A", "Ada", SharingPermissions::all(), true)
                                        : member(id, id == "B" ? "Bea" : id, forB));
        }
        return {{"id", "p"}, {"name", "Garden"}, {"ownerId", "A"}, {"memberIds", idArray}, {"members", members}};
    }

protected:
    // Reads with the admin client, so the result does not depend on which user is open. A failed
    // read gives an empty list.
    std::vector<Map> events(const QString& pid = "p")
    {
        std::vector<Map> out;
        auto snap = QCoro::waitFor(cloud->admin().collection("mk_shared_projects/" + pid + "/activity").get());
        if (snap.ok())
            for (const auto& doc : *snap)
                out.push_back(doc.data());
        return out;
    }
    // Triggers run after the commit that caused them: wait until `count`
    // events exist, then let any further (wrong) ones arrive too.
    std::vector<Map> eventsAfter(size_t count, const QString& pid = "p")
    {
        // A timeout is not reported here; the caller's comparison shows what is missing. With
        // count 0 this returns at once, and the settling time below is the only chance for an
        // unwanted event to show up.
        spinUntil([&] { return events(pid).size() >= count; }, 5000);
        settle(80);
        return events(pid);
    }
};

// One change and the events it must cause. The name also becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct TriggerRow {
    const char* name;
    const char* who;
    // Gets the database client of the user in who, so a commit made through it has that user as
    // its actor. The world is passed for seeding and for building project documents.
    std::function<void(ActivityWorld&, docdb::Database&)> act;
    // Expected events as "type actorId actorName targetId[ detail]".
    QStringList expected;
};

MK_PRINT_ROW_AS(TriggerRow, name)

class TriggerTest : public ActivityWorld, public ::testing::WithParamInterface<TriggerRow> {};

// Flattens an event into the form the rows use, for example "task_assigned B Bea t1
// assigneeName=Ada". The first four fields must be present as strings; details are optional and
// are appended as key=value.
QString describe(const Map& e)
{
    QString line = QStringLiteral("%1 %2 %3 %4")
                       .arg(*e.value("type")->asString(), *e.value("actorId")->asString(),
                            *e.value("actorName")->asString(), *e.value("targetId")->asString());
    if (const docdb::Value* d = e.value("details"); d && d->asMap())
        for (const auto& [k, v] : *d->asMap())
            line += " " + k + "=" + *v.asString();
    return line;
}

TEST_P(TriggerTest, EachChangeMakesItsEventWithTheCommitterAsActor)
{
    const TriggerRow& row = GetParam();
    User& user = open(QString::fromLatin1(row.who));
    // Makes sure that whatever is found later comes from the row's own change and not from the
    // setup.
    ASSERT_TRUE(events().empty());
    row.act(*this, *user.client->database);
    QStringList got;
    for (const Map& e : eventsAfter(size_t(row.expected.size())))
        got << describe(e);
    // Both lists are sorted, so a row fixes which events appear and how many, but not their order.
    got.sort();
    QStringList want = row.expected;
    want.sort();
    EXPECT_EQ(got, want);
}

// A status converts to true when it carries an error, hence the ASSERT_FALSE. The assertion leaves
// only this helper; the calling test continues and is marked as failed.
void commitOk(docdb::Status status)
{
    ASSERT_FALSE(status) << status->toString().toStdString();
}

std::vector<TriggerRow> triggerRows()
{
    using W = ActivityWorld;
    using D = docdb::Database;
    // Makes an action that merges a few fields into one document and leaves its other fields
    // alone. Path and data are captured by value, because the rows are run long after this
    // function has returned.
    auto merge = [](QString path, Map data) {
        return [=](W&, D& db) { commitOk(QCoro::waitFor(db.document(path).set(data, docdb::SetOptions::merge()))); };
    };
    return {
        {"Added",
         "B",
         [](W&, D& db) {
             commitOk(
                 QCoro::waitFor(db.document("mk_shared_projects/p/tasks/t2").set({{"id", "t2"}, {"title", "Eggs"}})));
         },
         {"task_added B Bea t2"}},
        {"Completed",
         "B",
         merge("mk_shared_projects/p/tasks/t1", {{"isCompleted", true}}),
         {"task_completed B Bea t1"}},
        {"Uncompleted",
         "B",
         [](W& w, D& db) {
             // The task has to be completed before it can be uncompleted. This preparation goes
             // through the world, not B's client, and the row expects only the event of B's merge.
             w.put("mk_shared_projects/p/tasks/t1", {{"id", "t1"}, {"title", "Milk"}, {"isCompleted", true}});
             commitOk(QCoro::waitFor(db.document("mk_shared_projects/p/tasks/t1")
                                         .set({{"isCompleted", false}}, docdb::SetOptions::merge())));
         },
         {"task_uncompleted B Bea t1"}},
        {"Deleted",
         "B",
         [](W&, D& db) { commitOk(QCoro::waitFor(db.document("mk_shared_projects/p/tasks/t1").deleteDocument())); },
         {"task_deleted B Bea t1"}},
        {"SoftDeleted", "B", merge("mk_shared_projects/p/tasks/t1", {{"isDeleted", true}}), {"task_deleted B Bea t1"}},
        {"Assigned",
         "B",
         merge("mk_shared_projects/p/tasks/t1", {{"assigneeIds", Array{"A"}}, {"assigneeNames", Map{{"A", "Ada"}}}}),
         {"task_assigned B Bea t1 assigneeName=Ada"}},
        {"Edited", "B", merge("mk_shared_projects/p/tasks/t1", {{"title", "Oat milk"}}), {"task_edited B Bea t1"}},
        {"SameDataWritesNoEvent", "B", merge("mk_shared_projects/p/tasks/t1", {{"title", "Milk"}}), {}},
        {"OwnerWithoutProfileIsUnknown",
         "A",
         merge("mk_shared_projects/p/tasks/t1", {{"title", "Soy milk"}}),
         {"task_edited A Unknown t1"}},
        {"MemberLeaves",
         "B",
         [](W& w, D& db) {
             // The same document as in OwnerRemoves, with B gone from both member lists. Only the
             // committer differs: B removing itself is member_left, A removing B is
             // member_removed.
             Map left = w.info({"A"}, SharingPermissions::all());
             commitOk(QCoro::waitFor(db.document("mk_shared_projects/p/meta/info").set(left)));
         },
         {"member_left B Bea B"}},
        {"OwnerRemoves",
         "A",
         [](W& w, D& db) {
             // A's actor name is Unknown although the members list calls it "Ada": the name comes
             // from the user's profile, and A has none.
             commitOk(QCoro::waitFor(
                 db.document("mk_shared_projects/p/meta/info").set(w.info({"A"}, SharingPermissions::all()))));
         },
         {"member_removed A Unknown B"}},
        {"RoleChanges",
         "A",
         [](W& w, D& db) {
             // Both members stay, so this is neither a join nor a departure. Only B's permissions
             // shrink, to the first flag alone, which the event reports as newRole "view only".
             commitOk(QCoro::waitFor(db.document("mk_shared_projects/p/meta/info")
                                         .set(w.info({"A", "B"}, SharingPermissions{true, false, false, false}))));
         },
         {"role_changed A Unknown B newRole=view only"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerTest, ::testing::ValuesIn(triggerRows()),
                         [](const auto& row) { return std::string(row.param.name); });

class ActivityTest : public ActivityWorld {
protected:
    // Calls through the user's own functions client, so the server sees that user as the caller,
    // and blocks until the result is there.
    functions::CallResult callAs(User& user, const QString& name, Map data)
    {
        return QCoro::waitFor(user.client->functions->httpsCallable(name).call(std::move(data)));
    }
    // Uses the user's own database client, so the feed is read as that user, and the cloud's
    // clock, the same one eventDoc() dates its events by.
    std::unique_ptr<ActivityService> activityOf(User& user)
    {
        return std::make_unique<ActivityService>(
            ActivityService::Services{user.client->database.get(), log.get(), &cloud->clock()});
    }
    // An event dated on the cloud's clock; a larger minutesAgo makes it older, which places it in
    // a newest-first feed. An unknown type or an erased field turns it into one that does not
    // decode.
    Map eventDoc(const QString& id, qint64 minutesAgo, const QString& type = "task_edited")
    {
        return {{"id", id},
                {"type", type},
                {"actorId", "B"},
                {"actorName", "Bea"},
                {"targetName", "Milk"},
                {"createdAt", cloud->clock().now().addSeconds(-60 * minutesAgo)}};
    }
};

// The membership functions write their own events: the new member is the
// actor of its joining; a removal names the remover.
TEST_F(ActivityTest, MembershipFunctionsRecordTheirEvents)
{
    User& a = open("A");
    const auto added = callAs(a, "addMember", {{"projectId", "p"}, {"memberId", "C"}, {"displayName", "Cy"}});
    ASSERT_TRUE(added.ok()) << added.error().toString().toStdString();
    // Fatal on purpose, since the next line takes front() of the list.
    ASSERT_EQ(eventsAfter(1).size(), 1u);
    EXPECT_EQ(describe(events().front()), "member_joined C Cy C");
    const auto removed = callAs(a, "removeMember", {{"projectId", "p"}, {"memberId", "B"}});
    ASSERT_TRUE(removed.ok()) << removed.error().toString().toStdString();
    QStringList got;
    // The joining event is still in the feed, so the removal brings the total to two.
    for (const Map& e : eventsAfter(2))
        got << describe(e);
    EXPECT_TRUE(got.contains("member_removed A Unknown B")) << got.join(" | ").toStdString();
    // Exactly two for two calls: a membership change made by a function must not be recorded a
    // second time by the trigger.
    EXPECT_EQ(got.size(), 2);
}

// The newest 50 of 60, newest first; documents that do not decode are left
// out; asking twice attaches one listener.
TEST_F(ActivityTest, ServicePublishesTheNewestFiftyAndSkipsUndecodable)
{
    User& b = open("B");
    // Event i is 60 - i minutes old, so e00 is the oldest at 60 minutes and e59 the newest at 1.
    // One batch puts all of them in place before the service attaches.
    docdb::WriteBatch batch = cloud->admin().batch();
    for (int i = 0; i < 60; ++i)
        batch.set(
            cloud->admin().document(QStringLiteral("mk_shared_projects/p/activity/e%1").arg(i, 2, 10, QChar('0'))),
            eventDoc(QStringLiteral("e%1").arg(i, 2, 10, QChar('0')), 60 - i));
    ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    // At zero minutes old, this event and the next are newer than e59, so both fall within the
    // newest 50.
    Map bad = eventDoc("bad", 0, "party_started");
    put("mk_shared_projects/p/activity/bad", bad);
    Map noActor = eventDoc("noactor", 0);
    noActor.erase("actorId");
    put("mk_shared_projects/p/activity/noactor", noActor);

    auto service = activityOf(b);
    int deliveries = 0;
    QObject::connect(service.get(), &ActivityService::activityEventsChanged, [&](const QString&) { ++deliveries; });
    service->startListening("p");
    service->startListening("p");
    ASSERT_TRUE(spinUntil([&] { return !service->events("p").isEmpty(); }));
    const QList<ActivityEvent> list = service->events("p");
    // The limit applies before decoding: 50 slots less the two bad documents leave 48, from e59
    // down to e12 (59 - 12 + 1 = 48). The skipped ones are not made up for with older events.
    ASSERT_EQ(list.size(), 48) << "two of the newest 50 do not decode";
    EXPECT_EQ(list.front().id, "e59");
    EXPECT_EQ(list.back().id, "e12");
    // Gives a second listener, had one been attached, time to deliver before the count is checked.
    settle();
    EXPECT_EQ(deliveries, 1) << "one listener, one delivery";
}

// An error drops the registration but keeps the events, so showing the feed
// again attaches anew; sign-out forgets everything.
TEST_F(ActivityTest, ErrorsReattachAndSignOutForgets)
{
    User& b = open("B");
    put("mk_shared_projects/p/activity/e1", eventDoc("e1", 5));
    auto service = activityOf(b);
    service->startListening("p");
    ASSERT_TRUE(spinUntil([&] { return service->events("p").size() == 1; }));

    // Clears both the events and the registrations, so whatever shows up later must come from a
    // new listener.
    service->stopListening();
    EXPECT_TRUE(service->activityEvents().isEmpty());
    EXPECT_FALSE(service->isListening("p"));

    // Armed before startListening(), since it is the next listen on this path that fails.
    faults->failNextListen("mk_shared_projects/p/activity", docdb::Error::unavailable("offline"));
    service->startListening("p");
    // The error arrives through the event loop, so the dropped registration has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return !service->isListening("p"); }));
    EXPECT_TRUE(logged("activity listener failed"));
    // Were the project still registered, this call would do nothing, as a repeated start attaches
    // no second listener.
    service->startListening("p");
    ASSERT_TRUE(spinUntil([&] { return service->events("p").size() == 1; }));
    // A document written after attaching shows that the listener goes on following changes and did
    // not just deliver its first snapshot.
    put("mk_shared_projects/p/activity/e2", eventDoc("e2", 1));
    EXPECT_TRUE(spinUntil([&] { return service->events("p").size() == 2; })) << "the new listener is live";
}

// Two friends over one engine: B completes A's task and A's feed says so,
// live; unsharing leaves no events behind.
TEST_F(ActivityTest, AMembersCompletionReachesTheOwnersFeedAndUnsharingLeavesNone)
{
    User& a = open("A");
    User& b = open("B");
    listen(a);
    listen(b);
    Project garden;
    garden.id = "g";
    garden.name = "Garden";
    put("mk_users/A/projects/g", garden.toFirestoreData());
    MKTask task;
    task.id = "water";
    task.title = "Water the beans";
    task.projectId = "g";
    put("mk_users/A/tasks/water", task.toFirestoreData());
    // Sharing is handed A's store, so the task must have reached that store first.
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().projects.shareProject(garden, *a.store)));
    ASSERT_TRUE(
        run(a.share->parts().membership.addMemberToProject("g", "B", "Bea", std::nullopt, SharingPermissions::all())));
    auto feed = activityOf(a);
    feed->startListening("g");
    // The feed is expected to hold the joining alone: sharing the project with its existing task
    // adds no event of its own.
    ASSERT_TRUE(spinUntil([&] { return feed->events("g").size() == 1; })) << "B joined";
    EXPECT_EQ(feed->events("g").front().displayMessage(), "Bea joined the project");

    // Dates the completion a minute after the joining, so that it sorts to the front of the feed,
    // where the check below looks for it.
    cloud->clock().advanceSeconds(60);
    // B writes straight to the shared task with its own client; nothing tells A's feed except its
    // listener.
    commitOk(QCoro::waitFor(b.client->database->document("mk_shared_projects/g/tasks/water")
                                .set({{"isCompleted", true}, {"completedBy", "B"}}, docdb::SetOptions::merge())));
    ASSERT_TRUE(spinUntil([&] { return feed->events("g").size() == 2; }));
    EXPECT_EQ(feed->events("g").front().displayMessage(), "Bea completed \"Water the beans\"");

    Project shared = garden;
    // The local garden never had an owner set, so the copy passed to unsharing names A.
    shared.ownerId = "A";
    ASSERT_TRUE(run(a.share->parts().unshare.unshareProject(shared, *a.store)))
        << a.share->shareError().value_or("").toStdString();
    // Triggers run after their commits, so events caused by the deletions of unsharing get time to
    // appear before the feed is checked.
    settle(200);
    EXPECT_TRUE(idsIn("mk_shared_projects/g/activity").isEmpty()) << "no event outlives the project";
    // Unsharing removes the shared copy only; A must still have the task among its own.
    EXPECT_TRUE(stored("mk_users/A/tasks/water"));
}

} // namespace
