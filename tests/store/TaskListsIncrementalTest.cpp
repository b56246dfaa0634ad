// The own task lists are kept by applying each delivery's changes; whatever
// the writes, they must equal the lists laid out afresh from the stored
// documents, and the change sets must account for every difference.
#include "ChangeExplains.h"
#include "Records.h"
#include "StoreTest.h"
#include "cloud/docdb/EngineBackend.h"
#include "cloud/docdb/WriteBatch.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TaskMerging.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
#include "testkit/cloud/docdb/FaultInjector.h"

#include <random>

using namespace mk;
using namespace mk::test;

namespace {

class TaskListsIncrementalTest : public StoreTest {
protected:
    // The lists as a snapshot of every stored document makes them.
    std::pair<QList<MKTask>, QList<MKTask>> rebuilt(const QString& uid)
    {
        auto snap = QCoro::waitFor(cloud->admin().collection("mk_users/" + uid + "/tasks").get());
        EXPECT_TRUE(snap.ok());
        QList<MKTask> decoded;
        for (const auto& doc : snap->documents())
            if (auto t = MKTask::from(doc.data(), doc.id(), cloud->clock()))
                decoded.append(*t);
        QList<MKTask> active;
        QList<MKTask> deleted;
        for (const MKTask& t : TaskMerging::deduplicatedTasks(decoded))
            (t.isDeleted ? deleted : active).append(t);
        return {active, deleted};
    }

    // Completes, deletes or retitles one of the user's tasks, as the user
    // would on a screen; `pick(n)` chooses in [0, n).
    template <typename Pick>
    static void actOnOne(FirestoreService& store, MKTask t, Pick& pick, int round)
    {
        const int action = pick(4);
        if (action == 0)
            store.parts().completion.completeTask(t);
        else if (action == 1)
            store.deleteTask(t);
        else {
            t.title = QStringLiteral("Edited %1").arg(round);
            store.updateTask(t, false);
        }
    }
};

} // namespace

TEST_F(TaskListsIncrementalTest, RandomWritesFromTwoClientsKeepTheListsARebuildWouldMake)
{
    Session& ann = listening("ann");
    FirestoreService& store = *ann.store;
    std::mt19937 random(1717);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto path = [](int doc) {
        return QStringLiteral("mk_users/ann/tasks/t%1").arg(doc, 2, 10, QLatin1Char('0'));
    };

    QList<MKTask> before = store.tasks();
    QList<MKTask> beforeDeleted = store.deletedTasks();
    int emissions = 0;
    QObject::connect(&store, &FirestoreService::tasksChanged, [&] {
        ++emissions;
        expectChangeExplains(before, store.tasks(), store.tasksChange());
        before = store.tasks();
    });
    QObject::connect(&store, &FirestoreService::deletedTasksChanged, [&] {
        expectChangeExplains(beforeDeleted, store.deletedTasks(), store.deletedTasksChange());
        beforeDeleted = store.deletedTasks();
    });

    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int writes = 1 + pick(5);
        for (int w = 0; w < writes; ++w) {
            const int doc = pick(16);
            const Timestamp at = now().addSeconds(round * 10 + w);
            switch (pick(8)) {
            case 0: { // another client: a task, sometimes under another document's id
                MKTask t = makeTask(QStringLiteral("t%1").arg(pick(3) ? doc : pick(16), 2, 10, QLatin1Char('0')),
                                    QStringLiteral("T%1").arg(round), at.addSeconds(-pick(3)));
                t.isDeleted = pick(4) == 0;
                cloud->admin().document(path(doc)).set(t.toFirestoreData(), [](const docdb::Status&) {});
                break;
            }
            case 1: // another client: a document that is no task
                cloud->admin().document(path(doc)).set({{"title", 5}}, [](const docdb::Status&) {});
                break;
            case 2: // another client: gone
                cloud->admin().document(path(doc)).deleteDocument([](const docdb::Status&) {});
                break;
            case 3:
                store.addTask(makeTask(QStringLiteral("t%1").arg(doc, 2, 10, QLatin1Char('0')), "Mine", at), true);
                break;
            default: {
                if (store.tasks().isEmpty())
                    break;
                actOnOne(store, store.tasks()[pick(int(store.tasks().size()))], pick, round);
            }
            }
            if (pick(3) == 0)
                settle(2);
        }
        settle();
        const auto [active, deleted] = rebuilt("ann");
        ASSERT_EQ(store.tasks(), active) << idsOf(store.tasks()).join(',').toStdString() << " vs "
                                         << idsOf(active).join(',').toStdString();
        ASSERT_EQ(store.deletedTasks(), deleted);
    }
    EXPECT_GT(emissions, 40);
}

// A first load lays the lists out in one pass over the documents; a task that
// documents of other ids make too is settled after that pass, as a rebuild
// would settle it, and later deliveries patch it like any other.
TEST_F(TaskListsIncrementalTest, AFirstLoadSettlesTasksMadeUnderAnotherDocumentsId)
{
    const Timestamp at = now();
    const auto put = [&](const QString& doc, const QString& id, const QString& title, int seconds, bool deleted) {
        MKTask t = makeTask(id, title, at.addSeconds(seconds));
        t.isDeleted = deleted;
        cloud->admin().document("mk_users/ann/tasks/" + doc).set(t.toFirestoreData(), [](const docdb::Status&) {});
    };
    put("t0", "t1", "Newer copy", 60, false);
    put("t1", "t1", "Own copy", 0, false);
    put("t2", "t2", "Plain", 0, false);
    put("t5", "t9", "Stray alone", 0, true);
    put("t6", "t6", "Deleted", 0, true);
    cloud->admin().document("mk_users/ann/tasks/t4").set({{"title", 5}}, [](const docdb::Status&) {});
    settle();

    Session& ann = listening("ann");
    const auto expectRebuilt = [&] {
        const auto [active, deleted] = rebuilt("ann");
        EXPECT_EQ(ann.store->tasks(), active) << idsOf(ann.store->tasks()).join(',').toStdString();
        EXPECT_EQ(ann.store->deletedTasks(), deleted) << idsOf(ann.store->deletedTasks()).join(',').toStdString();
    };
    expectRebuilt();
    ASSERT_EQ(ann.store->tasks().size(), 2);
    EXPECT_EQ(ann.store->tasks()[0].title, "Newer copy");

    // One change each: the lists are patched, not laid out afresh.
    cloud->admin().document("mk_users/ann/tasks/t0").deleteDocument([](const docdb::Status&) {});
    settle();
    expectRebuilt();
    put("t9", "t9", "Own id now", 120, false);
    settle();
    expectRebuilt();
    ann.store->deleteTask(ann.store->tasks().constFirst());
    settle();
    expectRebuilt();
}

namespace {

// A backend that has no row listener of its own, as a server's client: the
// rows come over a query listener that holds every document.
class QueryRowsBackend final : public docdb::DatabaseBackend {
public:
    explicit QueryRowsBackend(std::shared_ptr<docdb::Engine> engine) : m_inner(std::move(engine)) {}
    void get(const docdb::Access& a, const docdb::ResourcePath& p, GetDone done) override
    {
        m_inner.get(a, p, std::move(done));
    }
    void runQuery(const docdb::Access& a, const docdb::QueryDefinition& q, QueryDone done) override
    {
        m_inner.runQuery(a, q, std::move(done));
    }
    void commit(const docdb::Access& a, std::vector<docdb::Mutation> m,
                std::optional<std::vector<docdb::ReadVersion>> r, CommitDone done) override
    {
        m_inner.commit(a, std::move(m), std::move(r), std::move(done));
    }
    quint64 listenDocument(std::shared_ptr<const docdb::ClientLink> c, const docdb::ResourcePath& p,
                           std::shared_ptr<docdb::ListenerFlag> f, DocumentCallback cb) override
    {
        return m_inner.listenDocument(std::move(c), p, std::move(f), std::move(cb));
    }
    quint64 listenQuery(std::shared_ptr<const docdb::ClientLink> c, const docdb::QueryDefinition& q,
                        std::shared_ptr<docdb::ListenerFlag> f, QueryCallback cb) override
    {
        return m_inner.listenQuery(std::move(c), q, std::move(f), std::move(cb));
    }
    void removeListener(quint64 id) override { m_inner.removeListener(id); }
    void detachClient(const docdb::ClientLink* c) override { m_inner.detachClient(c); }
    docdb::FaultHooks* faultHooks() const override { return m_inner.faultHooks(); }

private:
    docdb::EngineBackend m_inner;
};

} // namespace

// The database holds no copy of the own tasks: each delivery brings only the
// documents that changed, and the store keeps what it needs of the others.
// Whatever the writes (this client's ahead of the database and taken back
// when the disk refuses them, other clients' one by one or in batches that
// join one delivery, tasks stored under other documents' ids, documents that
// are no task or no longer decode) and however the rows arrive, after every
// delivery the lists are what a fresh full read of the tasks lays out.
TEST_F(TaskListsIncrementalTest, AfterEveryDeliveryTheListsAreAFreshFullReadOfTheTasks)
{
    struct Shape {
        const char* name;
        int docs;
        int batch; // the most writes another client commits at once
        int damaged;
        bool refusedWrites;
        bool overQueries;
    };
    const Shape shapes[] = {
        {"edits ahead and another client", 16, 1, 0, false, false},
        {"batches joining deliveries", 90, 30, 0, false, false},
        {"documents that no longer decode", 40, 4, 5, false, false},
        {"writes the disk refuses, set back", 24, 3, 0, true, false},
        {"rows over a query listener", 40, 12, 0, true, true},
        {"all at once", 60, 20, 3, true, false},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        onDatabaseFile(QStringLiteral("%1.db").arg(&shape - shapes));
        auto faults = std::make_shared<docdb::FaultInjector>();
        cloud->engine()->setFaultHooks(faults);
        prepareClient = [&](cloud::testkit::CloudClient& client) {
            if (!shape.overQueries)
                return;
            client.database = std::make_unique<docdb::Database>(std::make_shared<QueryRowsBackend>(cloud->engine()));
            client.database->setIdentityProvider(client.auth->identityProvider());
        };
        std::mt19937 random(unsigned(4242 + (&shape - shapes)));
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const auto docId = [](int doc) { return QStringLiteral("t%1").arg(doc, 3, 10, QLatin1Char('0')); };
        const auto path = [&](int doc) { return "mk_users/ann/tasks/" + docId(doc); };
        const auto otherTask = [&](int doc, int round) {
            // Now and then stored under another document's id.
            MKTask t = makeTask(docId(pick(4) ? doc : pick(shape.docs)), QStringLiteral("T%1").arg(round),
                                now().addSeconds(round * 10 - pick(3)));
            t.isDeleted = pick(5) == 0;
            return t;
        };
        for (int doc = 0; doc < shape.docs; doc += 2)
            put(path(doc), otherTask(doc, 0).toFirestoreData());
        for (int i = 0; i < shape.damaged; ++i)
            ASSERT_TRUE(docdb::testkit::flipBitOfStoredDocument(databaseFile, path(i * 2), 0.5));

        Session& ann = listening("ann");
        FirestoreService& store = *ann.store;
        const auto expectFreshRead = [&] {
            const auto [active, deleted] = rebuilt("ann");
            ASSERT_EQ(store.tasks(), active)
                << idsOf(store.tasks()).join(',').toStdString() << " vs " << idsOf(active).join(',').toStdString();
            ASSERT_EQ(store.deletedTasks(), deleted);
        };
        ASSERT_NO_FATAL_FAILURE(expectFreshRead());
        EXPECT_EQ(store.unreadableError().has_value(), shape.damaged > 0);
        for (int round = 1; round <= 60; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (int w = 1 + pick(4); w > 0; --w) {
                const int doc = pick(shape.docs);
                switch (pick(8)) {
                case 0: { // another client, in one batch
                    docdb::WriteBatch batch = cloud->admin().batch();
                    for (int n = 1 + pick(shape.batch); n > 0; --n) {
                        const int d = pick(shape.docs);
                        switch (pick(4)) {
                        case 0: batch.deleteDocument(cloud->admin().document(path(d))); break;
                        case 1: batch.set(cloud->admin().document(path(d)), {{"title", 5}}); break;
                        default: batch.set(cloud->admin().document(path(d)), otherTask(d, round).toFirestoreData());
                        }
                    }
                    batch.commit([](const docdb::Status&) {});
                    break;
                }
                case 1: // another client: gone
                    cloud->admin().document(path(doc)).deleteDocument([](const docdb::Status&) {});
                    break;
                case 2: store.addTask(makeTask(docId(doc), "Mine", now().addSeconds(round * 10 + w)), true); break;
                default: {
                    if (store.tasks().isEmpty())
                        break;
                    MKTask t = store.tasks()[pick(int(store.tasks().size()))];
                    if (shape.refusedWrites && pick(3) == 0)
                        faults->failNextCommit("mk_users/ann/tasks/" + t.id,
                                               docdb::Error::unavailable("commit: database or disk is full"));
                    actOnOne(store, t, pick, round);
                }
                }
                if (pick(3) == 0)
                    settle(2);
            }
            settle();
            faults->clear();
            settle();
            ASSERT_NO_FATAL_FAILURE(expectFreshRead());
        }
        settle();
        sessions.clear();
        prepareClient = nullptr;
    }
}
