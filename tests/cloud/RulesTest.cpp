/*
 * Runs client calls against the access rules and checks which of them get permissionDenied.
 * Documents are mostly set up through an administrator, whom the rules do not hold back, and then
 * called for as alice, bob or a signed-out client. Some tests keep the rules the fixture starts
 * with; others first put their own Rules into the engine with setRules(). A Status that holds a
 * value is an error, so EXPECT_TRUE on one expects a refusal and EXPECT_FALSE a success.
 */
#include "DocdbTest.h"

using namespace mk::docdb;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;

namespace {

enum class Op { get, set, update, remove, query };

// One call and its expected outcome. The test picks the client by name: alice, legacy or admin,
// while any other text falls to the signed-out client, so a misspelt name would test the wrong
// caller.
struct AccessCase {
    const char* caller; // "" for signed out
    Op op;
    const char* path; // a document path, or a collection path for queries
    bool allowed;
};

class RulesTest : public DocdbTest {
protected:
    // Each document starts with v = 1, while run() writes 2 and 3, so the default rules test can
    // tell at its end that no refused write reached bob's task.
    void SetUp() override
    {
        for (const char* path : {"mk_users/bob", "mk_users/alice/tasks/t", "mk_users/bob/tasks/t",
                                 "mk_users/old-alice/tasks/t", "other/x"})
            ASSERT_FALSE(wait(admin.document(path).set({{"v", 1}})));
    }

    // Reduces each operation to its Status, so reads and writes can share one table; what a read
    // returned is dropped. A call that succeeds gives an empty Status.
    Status run(Database& client, Op op, const QString& path)
    {
        switch (op) {
        case Op::get: return wait(client.document(path).get()).status();
        case Op::set: return wait(client.document(path).set({{"v", 2}}));
        case Op::update: return wait(client.document(path).update({{"v", 3}}));
        case Op::remove: return wait(client.document(path).deleteDocument());
        case Op::query: return wait(client.collection(path).get()).status();
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(RulesTest, DefaultRulesConfineUsersToTheirOwnTree)
{
    Database& legacy = db.signIn("alice", QStringLiteral("old-alice"));
    Database& nobody = db.signedOut();
    // The cases share one database and run in order, so later ones see what earlier ones wrote.
    // Under bob, missing paths are expected to be refused just like existing ones.
    const AccessCase cases[] = {
        {"alice", Op::get, "mk_users/alice/tasks/t", true},
        {"alice", Op::get, "mk_users/alice/tasks/missing", true},
        {"alice", Op::set, "mk_users/alice/tasks/new", true},
        {"alice", Op::update, "mk_users/alice/tasks/t", true},
        {"alice", Op::query, "mk_users/alice/tasks", true},
        {"alice", Op::set, "mk_users/alice", true},
        {"alice", Op::get, "mk_users/bob/tasks/t", false},
        {"alice", Op::get, "mk_users/bob/tasks/missing", false},
        {"alice", Op::set, "mk_users/bob/tasks/t", false},
        {"alice", Op::update, "mk_users/bob/tasks/t", false},
        {"alice", Op::remove, "mk_users/bob/tasks/t", false},
        {"alice", Op::query, "mk_users/bob/tasks", false},
        {"alice", Op::query, "mk_users/bob/empty", false},
        {"alice", Op::query, "mk_users", false},
        {"alice", Op::get, "other/x", false},
        {"legacy", Op::get, "mk_users/old-alice/tasks/t", true},
        {"legacy", Op::set, "mk_users/old-alice/tasks/t", true},
        {"legacy", Op::get, "mk_users/alice/tasks/t", true},
        {"", Op::get, "mk_users/alice/tasks/t", false},
        {"", Op::set, "mk_users/alice/tasks/t", false},
        {"", Op::query, "mk_users/alice/tasks", false},
        {"admin", Op::get, "mk_users/bob/tasks/t", true},
        {"admin", Op::query, "mk_users", true},
        {"admin", Op::remove, "other/x", true},
    };
    for (const AccessCase& c : cases) {
        const QString who = QString::fromLatin1(c.caller);
        Database& client = who == "alice" ? alice : who == "legacy" ? legacy : who == "admin" ? admin : nobody;
        const Status s = run(client, c.op, QString::fromLatin1(c.path));
        const std::string label = std::string(c.caller) + " " + std::to_string(int(c.op)) + " " + c.path;
        if (c.allowed) {
            EXPECT_FALSE(s) << label << ": " << describe(s);
        } else {
            ASSERT_TRUE(s) << label;
            EXPECT_EQ(s->code, ErrorCode::permissionDenied) << label;
            EXPECT_TRUE(s->message.contains("Missing or insufficient permissions")) << label;
        }
    }
    EXPECT_EQ(*db.stored("mk_users/bob/tasks/t")->value("v"), Value(1));
}

// The database knows no tree of the app: an engine the application gave no
// rules lets no client read or write anything, its own tree included.
TEST_F(RulesTest, AnEngineGivenNoRulesRefusesEveryClientCall)
{
    // An engine of its own, since the fixture's already has rules, as the default cases show. Both
    // Database objects below share it.
    const auto engine = Engine::inMemory();
    Database owner(engine);
    owner.setCaller(CallerIdentity{QStringLiteral("alice"), std::nullopt, std::nullopt});
    Database administrator(engine);
    administrator.setAdministrator(true);
    ASSERT_FALSE(wait(administrator.document("mk_users/alice/tasks/t").set({{"v", 1}})));
    for (const Op op : {Op::get, Op::set, Op::update, Op::remove, Op::query}) {
        const Status s = run(owner, op, op == Op::query ? "mk_users/alice/tasks" : "mk_users/alice/tasks/t");
        ASSERT_TRUE(s) << int(op);
        EXPECT_EQ(s->code, ErrorCode::permissionDenied) << int(op);
    }
    EXPECT_FALSE(run(administrator, Op::get, "mk_users/alice/tasks/t"));
}

TEST_F(RulesTest, QueriesNeedEveryReturnedDocumentReadable)
{
    Rules rules;
    // Allows reads alone, and only where public is the boolean true; a missing document or field
    // refuses before anything is dereferenced.
    rules.add("posts/{id}", [](const RuleContext& c) {
        const Map* data = c.data();
        return c.request.isRead() && data && data->value("public") && *data->value("public") == Value(true);
    });
    db.engine()->setRules(std::move(rules));
    ASSERT_FALSE(wait(admin.document("posts/a").set({{"public", true}})));
    ASSERT_FALSE(wait(admin.document("posts/b").set({{"public", false}})));

    // posts/b fails the rule, and that refuses the whole query rather than leaving b out of the
    // result.
    auto all = wait(alice.collection("posts").get());
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().code, ErrorCode::permissionDenied);
    auto visible = wait(alice.collection("posts").whereEqualTo("public", true).get());
    ASSERT_TRUE(visible.ok());
    EXPECT_EQ(visible->ids(), QStringList{"a"});
    // An empty result is judged by what the filters promise.
    ASSERT_FALSE(wait(admin.document("posts/a").deleteDocument()));
    EXPECT_TRUE(wait(alice.collection("posts").whereEqualTo("public", true).get()).ok());
    // Nothing matches this filter either, but it promises a public of "yes", which the rule would
    // refuse, so the query fails although it has no document to return.
    EXPECT_FALSE(wait(alice.collection("posts").whereEqualTo("public", "yes").get()).ok());
}

TEST_F(RulesTest, WritesAreJudgedOnTheStateTheBatchProduces)
{
    Rules rules;
    // A grant may be created only together with (or after) its ticket, and a
    // ticket's owner never changes.
    rules.add("tickets/{id}", [](const RuleContext& c) {
        // An update compares the owner before and after, and both states must hold one, as the
        // values are dereferenced untested. Other operations fall through to the check that the
        // caller is the owner.
        if (c.request.operation == RuleOperation::update)
            return *c.request.oldData->value("owner") == *c.request.newData->value("owner");
        return c.data() && c.data()->value("owner") && c.callerIs(*c.data()->value("owner")->asString());
    });
    rules.add("grants/{id}", [](const RuleContext& c) {
        // The lookup goes to the ticket with the grant's own id: grants/g1 asks for tickets/g1.
        // The batches below show that it sees their pending writes.
        return c.request.lookup(ResourcePath::parse("tickets/" + c.bound("id"))).has_value();
    });
    db.engine()->setRules(std::move(rules));

    const Status alone = wait(alice.document("grants/g1").set({{"x", 1}}));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->code, ErrorCode::permissionDenied);

    // The grant stands before its ticket and still passes, so it is judged with the whole batch in
    // view and not on the writes before it alone.
    WriteBatch together = alice.batch();
    together.set(alice.document("grants/g1"), {{"x", 1}});
    together.set(alice.document("tickets/g1"), {{"owner", "alice"}});
    const Status s = wait(together.commit());
    EXPECT_FALSE(s) << describe(s);

    // The other order, where the ticket is already written when the grant is
    // judged; and a ticket the batch deletes is gone for a grant after it.
    WriteBatch ticketFirst = alice.batch();
    ticketFirst.set(alice.document("tickets/g2"), {{"owner", "alice"}});
    ticketFirst.set(alice.document("grants/g2"), {{"x", 1}});
    const Status second = wait(ticketFirst.commit());
    EXPECT_FALSE(second) << describe(second);
    WriteBatch deletedFirst = alice.batch();
    deletedFirst.deleteDocument(alice.document("tickets/g2"));
    deletedFirst.set(alice.document("grants/g2"), {{"x", 2}});
    const Status refused = wait(deletedFirst.commit());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::permissionDenied);
    // A refused batch is dropped whole: the delete that came before the refused grant did not
    // happen either.
    EXPECT_TRUE(wait(alice.document("tickets/g2").get())->exists());

    const Status steal = wait(alice.document("tickets/g1").update({{"owner", "bob"}}));
    ASSERT_TRUE(steal);
    EXPECT_EQ(steal->code, ErrorCode::permissionDenied);
    EXPECT_FALSE(wait(alice.document("tickets/g1").update({{"note", "ok"}})));
}

TEST_F(RulesTest, IdentityComesFromTheProviderAtEachCall)
{
    Database& client = db.signedOut();
    std::optional<CallerIdentity> current;
    // The lambda captures current by reference, so assigning it below changes the caller without
    // touching the client again.
    client.setIdentityProvider([&] { return current; });
    EXPECT_TRUE(run(client, Op::get, "mk_users/bob/tasks/t"));
    current = CallerIdentity{"bob", {}, QStringLiteral("Bob@Example.com")};
    EXPECT_FALSE(run(client, Op::get, "mk_users/bob/tasks/t"));
    EXPECT_EQ(client.caller()->normalizedEmail(), "bob@example.com");
    current.reset();
    EXPECT_TRUE(run(client, Op::get, "mk_users/bob/tasks/t"));
}

TEST_F(RulesTest, ACollectionARuleOfItsTreeAllowsIsJudgedOnceNotPerDocument)
{
    for (const int count : {40, 300}) {
        SCOPED_TRACE(count);
        int judged = 0;
        Rules rules;
        // callerAndBindings declares that the rule looks only at the caller and the bound names.
        // Since {u} is bound above the collection, the answer is the same for every document in
        // it, and one call can stand for all.
        rules.add(
            "users/{u}/**",
            [&judged](const RuleContext& c) {
                ++judged;
                return c.callerIs(c.bound("u"));
            },
            RuleInput::callerAndBindings);
        db.engine()->setRules(std::move(rules));
        const QString items = QStringLiteral("users/alice/items%1").arg(count);
        for (int i = 0; i < count; ++i)
            ASSERT_FALSE(wait(admin.document(items + QStringLiteral("/i%1").arg(i)).set({{"n", i}})));

        judged = 0;
        ASSERT_TRUE(wait(alice.collection(items).get()).ok());
        EXPECT_LE(judged, 1);

        // A listener is judged whole when it starts and again after every
        // write elsewhere in its tree (rules may read other documents).
        int delivered = 0;
        auto reg = alice.collection(items).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
            EXPECT_TRUE(r.ok());
            delivered += r.ok() && int(r->size()) == count;
        });
        for (int w = 0; w < 5; ++w)
            ASSERT_FALSE(wait(alice.document(QStringLiteral("users/alice/settings/s")).set({{"w", w}})));
        mk::docdb::testkit::settle();
        EXPECT_GE(delivered, 1);
        // judged still includes the query above, and the listener and the five writes add their
        // own calls. Judging per document would take 40 calls for a single pass over the smaller
        // collection, so 20 separates the two.
        EXPECT_LT(judged, 20);
        // Bob's query over Alice's collection is still refused.
        EXPECT_FALSE(wait(bob.collection(items).get()).ok());
        // The callback refers to delivered, which ends with this round, so the listener has to go
        // first.
        reg.remove();
    }
}

TEST_F(RulesTest, OnlyARuleThatReadsNoDocumentAndBindsNothingBelowTheCollectionAnswersForAllOfIt)
{
    // Each case adds one rule that must not answer for the whole collection;
    // a document-by-document rule refuses the one "secret" document, so the
    // query is refused while it is there and allowed once it is gone.
    struct Case {
        const char* name;
        const char* pattern;
        RuleInput reads;
        Rule rule;
    };
    // The first rule says yes when there is no document, so asking it once for the collection
    // would let the secret one through. The next two refuse only the id secret, which is not bound
    // until a document is named. The last three do not match the documents' paths or refuse
    // alice's tree.
    const Case cases[] = {
        {"reads the document", "users/{u}/**", RuleInput::anything,
         [](const RuleContext& c) { return !c.data() || !c.data()->value("secret"); }},
        {"binds the document's id", "users/{u}/items/{id}", RuleInput::callerAndBindings,
         [](const RuleContext& c) { return c.bound("id") != "secret"; }},
        {"binds the document's id under it", "users/{u}/items/{id}/**", RuleInput::callerAndBindings,
         [](const RuleContext& c) { return c.bound("id") != "secret"; }},
        {"names the collection, not its documents", "users/{u}/items", RuleInput::callerAndBindings,
         [](const RuleContext&) { return true; }},
        {"another tree", "others/{u}/**", RuleInput::callerAndBindings, [](const RuleContext&) { return true; }},
        {"another user's tree", "users/{u}/**", RuleInput::callerAndBindings,
         [](const RuleContext& c) { return c.callerIs(c.bound("u")) && c.bound("u") != "alice"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules;
        rules.add("users/{u}/items/{id}", [](const RuleContext& r) {
            return r.callerIs(r.bound("u")) && r.data() && !r.data()->value("secret");
        });
        rules.add(c.pattern, c.rule, c.reads);
        db.engine()->setRules(std::move(rules));
        // The database is kept between cases and each round ends by deleting secret, so both
        // documents are written anew.
        ASSERT_FALSE(wait(admin.document("users/alice/items/plain").set({{"n", 1}})));
        ASSERT_FALSE(wait(admin.document("users/alice/items/secret").set({{"secret", true}})));
        auto refused = wait(alice.collection("users/alice/items").get());
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, ErrorCode::permissionDenied);

        // Without it, the documents are judged one by one and allowed.
        ASSERT_FALSE(wait(admin.document("users/alice/items/secret").deleteDocument()));
        auto allowed = wait(alice.collection("users/alice/items").get());
        ASSERT_TRUE(allowed.ok()) << describe(allowed.status());
        EXPECT_EQ(allowed->ids(), QStringList{"plain"});
    }
}
