/*
 * Runs read-modify-write transactions as one client, alice, and checks how often the body ran,
 * which status came back and what the database holds afterwards. The fixture stores a counter
 * before each test, and a shared body reads it, gives the test a chance to interfere, then writes
 * it back. Interference is a write by a second client, admin, made from inside the body, or a
 * fault set on the database, so a conflict falls on a chosen attempt rather than on lucky timing.
 */
#include "DocdbTest.h"
#include "access/AccessRules.h"

using namespace mk::docdb;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;

namespace {

class TransactionTest : public DocdbTest {
protected:
    DocumentReference counter = alice.document("mk_users/alice/stats/counter");

    // Status is an optional error, so empty means success and ASSERT_FALSE passes. The values the
    // tests expect are counted from this 1.
    void SetUp() override { ASSERT_FALSE(wait(counter.set({{"n", 1}}))); }

    // Reads the counter and writes it back plus one.
    TransactionBody incrementBody(int* runs, std::function<void(int)> duringRun = {})
    {
        // Keeps the caller's pointer and the fixture's this, so both must outlive the transaction,
        // including in the callback form, which finishes after the call returns.
        return [this, runs, duringRun](Transaction& tx) -> Status {
            ++*runs;
            auto snap = tx.get(counter);
            if (!snap.ok())
                return snap.error();
            // Sits between the read and the write, so a change made here leaves snap out of date.
            // An empty std::function is skipped because calling it would throw.
            if (duringRun)
                duringRun(*runs);
            // Computes from the snapshot, not from a fresh read, and needs an existing document
            // with an integer n.
            tx.set(counter, {{"n", *snap->value("n")->asInt() + 1}});
            return std::nullopt;
        };
    }
};

} // namespace

TEST_F(TransactionTest, ReadsThenWrites)
{
    int runs = 0;
    const Status s = wait(alice.runTransaction(incrementBody(&runs)));
    ASSERT_FALSE(s) << describe(s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(2));
}

TEST_F(TransactionTest, RunsAgainWhenAReadDocumentChanged)
{
    int runs = 0;
    // Another client changes the counter while the first attempt is running.
    const Status s = wait(alice.runTransaction(incrementBody(&runs, [&](int run) {
        // Interferes in the first run only, or later attempts would conflict as well. Run 1 read 1
        // and would have written 2; run 2 reads 10 and writes 11.
        if (run == 1)
            admin.document("mk_users/alice/stats/counter").set({{"n", 10}}, [](const Status&) {});
    })));
    ASSERT_FALSE(s) << describe(s);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(11));
}

TEST_F(TransactionTest, ADocumentCreatedAfterBeingReadAsMissingIsAConflict)
{
    auto ref = alice.document("mk_users/alice/stats/new");
    int runs = 0;
    const Status s = wait(alice.runTransaction([&](Transaction& tx) -> Status {
        ++runs;
        auto snap = tx.get(ref);
        if (runs == 1)
            admin.document("mk_users/alice/stats/new").set({{"n", 5}}, [](const Status&) {});
        // Run 1 sees no document and would write 0. Only a second run that reads again finds
        // admin's document and writes 6.
        tx.set(ref, {{"n", snap->exists() ? 6 : 0}});
        return std::nullopt;
    }));
    ASSERT_FALSE(s) << describe(s);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/new")->value("n"), Value(6));
}

TEST_F(TransactionTest, ForcedRerunsAreBounded)
{
    int runs = 0;
    db.faults().forceTransactionRetries(2);
    ASSERT_FALSE(wait(alice.runTransaction(incrementBody(&runs))));
    // Two forced retries plus the attempt that commits. Just that last write lands, so the counter
    // goes from 1 to 2, not to 4.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(2));

    runs = 0;
    db.faults().forceTransactionRetries(100);
    const Status s = wait(alice.runTransaction(incrementBody(&runs)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, ErrorCode::aborted);
    EXPECT_EQ(runs, Database::maxTransactionAttempts);
    // Still the 2 from the first half: attempts that end in aborted leave nothing behind.
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(2));
    db.faults().clear();
}

TEST_F(TransactionTest, BodyErrorsAbortWithoutWriting)
{
    int runs = 0;
    const Status s = wait(alice.runTransaction([&](Transaction& tx) -> Status {
        ++runs;
        tx.set(counter, {{"n", 100}});
        // An error from the body is handed back unchanged and is not retried, and the 100 set
        // before it is dropped.
        return Error{ErrorCode::failedPrecondition, "not today"};
    }));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (Error{ErrorCode::failedPrecondition, "not today"}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(1));

    // Reading after writing is a misuse the transaction reports.
    const Status late = wait(alice.runTransaction([&](Transaction& tx) -> Status {
        tx.set(counter, {{"n", 100}});
        (void)tx.get(counter);
        // The body reports success and ignores the result of get, yet the transaction fails: it
        // remembers the misuse itself.
        return std::nullopt;
    }));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code, ErrorCode::invalidArgument);

    // So is a refused read, and a refused write fails the commit.
    const Status refusedRead = wait(alice.runTransaction([&](Transaction& tx) -> Status {
        (void)tx.get(alice.document("mk_users/bob/stats/counter"));
        return std::nullopt;
    }));
    ASSERT_TRUE(refusedRead);
    EXPECT_EQ(refusedRead->code, ErrorCode::permissionDenied);
    const Status refusedWrite = wait(alice.runTransaction([&](Transaction& tx) -> Status {
        (void)tx.get(counter);
        // Alice may write this document, as SetUp does, but it shares a commit with a refused
        // write. The counter staying at 1 shows that neither is applied.
        tx.set(counter, {{"n", 50}});
        tx.set(alice.document("mk_users/bob/stats/counter"), {{"n", 1}});
        return std::nullopt;
    }));
    ASSERT_TRUE(refusedWrite);
    EXPECT_EQ(refusedWrite->code, ErrorCode::permissionDenied);
    EXPECT_EQ(*db.stored("mk_users/alice/stats/counter")->value("n"), Value(1));
}

TEST_F(TransactionTest, CallbackFormReportsOnTheCallersThread)
{
    int runs = 0;
    // Two layers: the outer optional says whether the callback has run, the inner Status whether
    // the transaction failed.
    std::optional<Status> result;
    alice.runTransaction(incrementBody(&runs), [&](const Status& s) { result = s; });
    EXPECT_FALSE(result) << "completion is delivered later, not inside the call";
    // The callback and the body hold references to result and runs, so these locals must live
    // until this has delivered the completion.
    mk::docdb::testkit::settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST_F(TransactionTest, ARefusedReadGoesOnAndConflictsOnlyOnceItMayBeRead)
{
    // Notes are readable once they say so; a refused read tells nothing.
    Rules rules = mk::AccessRules::ownTrees();
    rules.add(QStringLiteral("notes/{id}"), [](const RuleContext& c) {
        // A missing document, a missing field and a value that is not a bool all end in a refusal.
        const Value* open = c.data() ? c.data()->value(QStringLiteral("open")) : nullptr;
        return c.request.isRead() && open && open->asBool() && *open->asBool();
    });
    db.engine()->setRules(std::move(rules));
    struct Case {
        const char* name;
        Map changeDuringFirstRun;
        int runs;
    };
    // Writing false leaves the read refused as before, so the first attempt commits. Writing true
    // turns the refusal into a readable document, which counts as a conflict and brings a second
    // run.
    const Case cases[] = {
        {"still refused", {{"open", false}}, 1},
        {"readable now", {{"open", true}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("notes/") + c.name;
        int runs = 0;
        const Status s = wait(alice.runTransaction([&](Transaction& tx) -> Status {
            ++runs;
            const auto seen = tx.getIfReadable(alice.document(path));
            if (!seen.ok())
                return seen.error();
            // A refused read is an ok result holding an empty optional, not an error. Run 1 gets
            // that in both cases; a run 2 must see the document.
            EXPECT_EQ(seen->has_value(), runs > 1);
            if (runs == 1)
                admin.document(path).set(c.changeDuringFirstRun, [](const Status&) {});
            tx.set(alice.document("mk_users/alice/stats/runs"), {{"n", runs}});
            return std::nullopt;
        }));
        ASSERT_FALSE(s) << describe(s);
        EXPECT_EQ(runs, c.runs);
    }
}
