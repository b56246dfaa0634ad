/*
 * Checks when snapshot listeners of the document database are called, with what, on which thread,
 * and what ends them. Callbacks made by record() and recordDone() append lines to one list; a test
 * registers, writes, then drains the list with take() and compares it whole, so a missing, extra
 * or reordered delivery fails alike. The clients share one engine, so a write through one can
 * reach a listener of another. Deliveries are posted rather than made inside the call, so a test
 * has to let events run before it looks.
 */
#include "DocdbTest.h"
#include "access/AccessRules.h"

#include <QTest>
#include <QThread>

using namespace mk::docdb;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

namespace {

class ListenerTest : public DocdbTest {
protected:
    void SetUp() override
    {
        // Two callers need common ground to write to and watch, so everything below "shared" is
        // open to any caller on top of the base rules.
        Rules rules = mk::AccessRules::ownTrees();
        rules.add("shared/**", [](const RuleContext&) { return true; });
        db.engine()->setRules(std::move(rules));
    }

    // Records every delivery as "label:ids" or "label:error:code".
    QueryCallback record(const QString& label)
    {
        // The label is copied because the callback runs after record() has returned. An empty
        // result joins to nothing, so it reads as "L:" and still counts as a delivery.
        return [this, label](const Result<QuerySnapshot>& r) {
            events << (r.ok() ? label + ":" + r->ids().join(',') : label + ":error:" + errorCodeName(r.error().code));
        };
    }
    WriteCallback recordDone(const QString& label)
    {
        // A Status is true when it holds an error, which is why "failed" comes first here and why
        // the tests wrap awaited writes in ASSERT_FALSE.
        return [this, label](const Status& s) { events << (s ? label + ":failed" : label + ":done"); };
    }

    // Runs what is pending before reading the list, then leaves it empty, so each call reports
    // only what happened since the one before.
    QStringList take()
    {
        settle();
        return std::exchange(events, {});
    }

    // Deliveries and write completions share this list; with one list each, their order relative
    // to one another would be lost.
    QStringList events;
};

} // namespace

TEST_F(ListenerTest, DocumentListenerSeesMissingThenDataThenDeletion)
{
    auto ref = alice.document("mk_users/alice/profile/settings");
    std::vector<Result<DocumentSnapshot>> seen;
    // Listening to a document that does not exist is no error: the first snapshot is ok and says
    // the document is missing.
    auto reg = ref.addSnapshotListener([&](const Result<DocumentSnapshot>& s) { seen.push_back(s); });
    settle();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].ok());
    EXPECT_FALSE(seen[0]->exists());

    ASSERT_FALSE(wait(ref.set({{"name", "A"}})));
    ASSERT_FALSE(wait(ref.update({{"name", "B"}})));
    ASSERT_FALSE(wait(ref.deleteDocument()));
    settle();
    // One initial snapshot plus one each for the set, the update and the deletion makes 4. The
    // check is fatal because the lines below index up to 3.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(*seen[1]->value("name"), Value("A"));
    EXPECT_EQ(*seen[2]->value("name"), Value("B"));
    EXPECT_FALSE(seen[3]->exists());
    reg.remove();
}

TEST_F(ListenerTest, CollectionListenerGetsFullResultsBeforeTheWriteCompletes)
{
    auto tasks = alice.collection("mk_users/alice/tasks");
    auto reg = tasks.addSnapshotListener(record("L"));
    EXPECT_EQ(take(), QStringList{"L:"});

    tasks.document("b").set({{"n", 1}}, recordDone("w1"));
    // The listener's line stands before the writer's: whoever waits for a write to finish can rely
    // on local listeners having seen it.
    EXPECT_EQ(take(), (QStringList{"L:b", "w1:done"}));
    tasks.document("a").set({{"n", 2}}, recordDone("w2"));
    // "a" was written last but is listed first: a delivery holds the whole result in id order, not
    // just the change.
    EXPECT_EQ(take(), (QStringList{"L:a,b", "w2:done"}));
    // Writes elsewhere do not reach the listener: another collection, a
    // subcollection, a missing document deleted.
    alice.document("mk_users/alice/notes/x").set({{"n", 3}}, recordDone("w3"));
    // Document "a" is in the result, yet a write below it belongs to another collection and causes
    // no delivery.
    alice.document("mk_users/alice/tasks/a/sub/y").set({{"n", 4}}, recordDone("w4"));
    tasks.document("zz").deleteDocument(recordDone("w5"));
    EXPECT_EQ(take(), (QStringList{"w3:done", "w4:done", "w5:done"}));
    tasks.document("b").deleteDocument(recordDone("w6"));
    EXPECT_EQ(take(), (QStringList{"L:a", "w6:done"}));
    reg.remove();
}

TEST_F(ListenerTest, EveryClientSeesEveryWriteInWriteOrder)
{
    auto regA = alice.collection("shared").addSnapshotListener(record("alice"));
    auto regB = bob.collection("shared").addSnapshotListener(record("bob"));
    auto regQ = alice.collection("shared").whereEqualTo("by", "bob").addSnapshotListener(record("q"));
    EXPECT_EQ(take(), (QStringList{"alice:", "bob:", "q:"}));

    bob.document("shared/1").set({{"by", "bob"}}, recordDone("bob-write"));
    EXPECT_EQ(take(), (QStringList{"alice:1", "bob:1", "q:1", "bob-write:done"}));
    alice.document("shared/2").set({{"by", "alice"}}, recordDone("alice-write"));
    // No "q" line: the new document has by = "alice", so the filtered result is the same as before
    // and its listener stays quiet.
    EXPECT_EQ(take(), (QStringList{"alice:1,2", "bob:1,2", "alice-write:done"}));
    // A document leaving a query's filter is a change to it.
    bob.document("shared/1").update({{"by", "carol"}}, recordDone("edit"));
    EXPECT_EQ(take(), (QStringList{"alice:1,2", "bob:1,2", "q:", "edit:done"}));
    for (auto* r : {&regA, &regB, &regQ})
        r->remove();
}

TEST_F(ListenerTest, LimitedQueryIgnoresChangesOutsideItsWindow)
{
    // With n equal to 1 in all three, the tie is broken by id, so the window of two holds a and b
    // while c lies just outside.
    for (const char* id : {"a", "b", "c"})
        ASSERT_FALSE(wait(admin.document(QStringLiteral("shared/") + id).set({{"n", 1}})));
    auto reg = alice.collection("shared").orderBy("n").limit(2).addSnapshotListener(record("top2"));
    EXPECT_EQ(take(), QStringList{"top2:a,b"});
    // Moving c from 1 to 5 keeps it behind a and b, so the window does not change. Moving it to 0
    // afterwards puts it first and pushes b out, giving c,a.
    ASSERT_FALSE(wait(admin.document("shared/c").set({{"n", 5}})));
    EXPECT_EQ(take(), QStringList{});
    ASSERT_FALSE(wait(admin.document("shared/c").set({{"n", 0}})));
    EXPECT_EQ(take(), QStringList{"top2:c,a"});
    reg.remove();
}

TEST_F(ListenerTest, RemovalIsIdempotentAndStopsPendingDeliveries)
{
    auto reg = alice.collection("shared").addSnapshotListener(record("L"));
    EXPECT_EQ(take(), QStringList{"L:"});
    // Not awaited on purpose: waiting would run events and hand over the delivery before remove()
    // is called.
    alice.document("shared/x").set({{"a", 1}}, recordDone("w"));
    reg.remove(); // the delivery is already posted; it must not arrive
    reg.remove();
    EXPECT_FALSE(reg.isActive());
    // Removing the listener drops its own delivery only; the write still goes through and reports
    // back.
    EXPECT_EQ(take(), QStringList{"w:done"});
    // A registration that was never attached to a listener accepts remove() too.
    ListenerRegistration never;
    never.remove();
}

TEST_F(ListenerTest, AnErrorFinishesTheListener)
{
    // The failure of a listen arrives through the callback, like a delivery, and leaves the
    // registration inactive without a call to remove().
    db.faults().failNextListen("shared", Error::unavailable("offline"));
    auto failed = alice.collection("shared").addSnapshotListener(record("F"));
    EXPECT_EQ(take(), QStringList{"F:error:unavailable"});
    EXPECT_FALSE(failed.isActive());

    // Signing out makes the next delivery a refusal, and then silence.
    auto tasks = alice.collection("mk_users/alice/tasks");
    auto reg = tasks.addSnapshotListener(record("T"));
    EXPECT_EQ(take(), QStringList{"T:"});
    alice.setCaller(std::nullopt);
    ASSERT_FALSE(wait(admin.document("mk_users/alice/tasks/1").set({{"a", 1}})));
    // The first write brings the refusal. This second one is there to show that nothing follows
    // it.
    ASSERT_FALSE(wait(admin.document("mk_users/alice/tasks/2").set({{"a", 1}})));
    EXPECT_EQ(take(), QStringList{"T:error:permission-denied"});
    EXPECT_FALSE(reg.isActive());
    reg.remove();
}

TEST_F(ListenerTest, RefusedListenerGetsPermissionError)
{
    std::vector<Result<DocumentSnapshot>> seen;
    auto reg = bob.document("mk_users/alice/profile/x").addSnapshotListener([&](const Result<DocumentSnapshot>& s) {
        seen.push_back(s);
    });
    auto regQ = bob.collection("mk_users/alice/tasks").addSnapshotListener(record("Q"));
    // This write would cause another delivery if a refused listener stayed registered; both
    // listeners must still have exactly one error.
    ASSERT_FALSE(wait(admin.document("mk_users/alice/tasks/1").set({{"a", 1}})));
    settle();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_FALSE(seen[0].ok());
    EXPECT_TRUE(seen[0].error().message.contains("Missing or insufficient permissions"));
    EXPECT_EQ(take(), QStringList{"Q:error:permission-denied"});
}

TEST_F(ListenerTest, DeliveriesRunOnTheClientsThread)
{
    QThread worker;
    worker.start();
    auto remote = std::make_unique<Database>(db.engine());
    remote->setCaller(CallerIdentity{"carol", {}, {}});
    // From here on the client belongs to the worker, so its deliveries must run there although the
    // write below is made on the test's thread.
    remote->moveToThread(&worker);

    // Both are written on the worker while this thread polls them, hence the atomics.
    std::atomic<QThread*> deliveredOn = nullptr;
    std::atomic<bool> sawWrite = false;
    auto reg = remote->collection("shared").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        deliveredOn = QThread::currentThread();
        // Tells a delivery that holds the write from a first one that may still be empty.
        if (r.ok() && r->size() == 1)
            sawWrite = true;
    });
    ASSERT_FALSE(wait(alice.document("shared/1").set({{"a", 1}})));
    // The first delivery may have joined the write's when the worker was
    // slow to start; either way the write arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawWrite.load(); }, 5000));
    EXPECT_EQ(deliveredOn, &worker);
    reg.remove();
    // A QObject has to be destroyed on the thread it lives in. Blocking makes sure that is done
    // before quit() ends the worker's event loop, and keeps the captured reference valid
    // meanwhile.
    QMetaObject::invokeMethod(
        remote.get(), [&] { remote.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}
