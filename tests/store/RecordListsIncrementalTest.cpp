// Notes, projects and templates are decoded only where a delivery changed
// them; whatever the writes, the published lists must equal the ones every
// stored document makes, and each emission's change set must account for
// every difference.
#include "ChangeExplains.h"
#include "Records.h"
#include "StoreTest.h"
#include "store/ListOrders.h"
#include "store/NoteStore.h"
#include "store/TemplateStore.h"

#include <random>

using namespace mk;
using namespace mk::test;

namespace {

// Each kind gives the typed tests the same set of names for one record type: its collection, how
// to make a record, the published list, its change set and its signal. arranged() builds the
// expected list from all the decoded records at once, without the step-by-step updating that is
// under test.
struct NotesKind {
    using Record = MKNote;
    static constexpr const char* collection = "notes";
    // The last argument says whether the record is deleted. It is ignored for notes and is there
    // so that the tests can call make() alike for every kind.
    static Record make(const QString& id, const QString& title, qint64 order, Timestamp at, bool)
    {
        return makeNote(id, title, order, at);
    }
    static const QList<Record>& published(const FirestoreService& s) { return s.notes(); }
    static const ListChange& change(const FirestoreService& s) { return s.parts().notes.notesChange(); }
    static constexpr auto changed = &FirestoreService::notesChanged;
    // Taken by value, because the sort works in place and the caller's list should stay as it is.
    static QList<Record> arranged(QList<Record> all)
    {
        ListOrders::bySortOrder(all);
        return all;
    }
};

struct ProjectsKind {
    using Record = Project;
    static constexpr const char* collection = "projects";
    static Record make(const QString& id, const QString& title, qint64 order, Timestamp at, bool deleted)
    {
        Project p = makeProject(id, title, order, at);
        p.isDeleted = deleted;
        return p;
    }
    static const QList<Record>& published(const FirestoreService& s) { return s.projects(); }
    static const ListChange& change(const FirestoreService& s) { return s.projectsChange(); }
    static constexpr auto changed = &FirestoreService::projectsChanged;
    static QList<Record> arranged(QList<Record> all)
    {
        // Deleted projects are stored but not published, so they have to leave the expected list
        // before it is compared.
        all.removeIf([](const Project& p) { return p.isDeleted; });
        ListOrders::bySortOrder(all);
        return all;
    }
};

struct TemplatesKind {
    using Record = TaskTemplate;
    static constexpr const char* collection = "templates";
    static Record make(const QString& id, const QString& title, qint64 order, Timestamp at, bool deleted)
    {
        TaskTemplate t = makeTemplate(id, title, order, at);
        t.isDeleted = deleted;
        return t;
    }
    static const QList<Record>& published(const FirestoreService& s) { return s.templates(); }
    static const ListChange& change(const FirestoreService& s) { return s.parts().templates.templatesChange(); }
    static constexpr auto changed = &FirestoreService::templatesChanged;
    static QList<Record> arranged(QList<Record> all)
    {
        all.removeIf([](const TaskTemplate& t) { return t.isDeleted; });
        // Templates with the same sort order are placed by name, unlike the other two kinds, which
        // use the plain sort order.
        ListOrders::templatesBySortOrderThenName(all);
        return all;
    }
};

template <typename Kind>
class RecordListsIncrementalTest : public StoreTest {
protected:
    using Record = typename Kind::Record;

    // The number is padded to two digits, so for notes 3 gives mk_users/ann/notes/r03. The last
    // part has to match the id the tests give the record.
    QString path(int doc) const
    {
        return QStringLiteral("mk_users/ann/%1/r%2")
            .arg(QLatin1String(Kind::collection))
            .arg(doc, 2, 10, QLatin1Char('0'));
    }

    // The list as a snapshot of every stored document makes it.
    QList<Record> rebuilt()
    {
        auto snap = QCoro::waitFor(cloud->admin().collection(QStringLiteral("mk_users/ann/") + Kind::collection).get());
        EXPECT_TRUE(snap.ok());
        QList<Record> decoded;
        // A document that does not decode is left out, which is what the store must do with the
        // malformed ones the random test writes.
        for (const auto& doc : snap->documents())
            if (auto r = Record::from(doc.data(), cloud->clock()))
                decoded.append(*r);
        return Kind::arranged(decoded);
    }
};

// Puts the collection's name in the test name in place of a type index, so a failure shows which
// kind broke.
struct KindNames {
    template <typename Kind>
    static std::string GetName(int)
    {
        return Kind::collection;
    }
};

using Kinds = testing::Types<NotesKind, ProjectsKind, TemplatesKind>;
TYPED_TEST_SUITE(RecordListsIncrementalTest, Kinds, KindNames);

} // namespace

TYPED_TEST(RecordListsIncrementalTest, RandomWritesKeepTheListARebuildWouldMake)
{
    using Kind = TypeParam;
    // The base class depends on the type parameter, so inherited members are found only through
    // this-> or a qualified name.
    StoreTest::Session& ann = this->listening("ann");
    FirestoreService& store = *ann.store;
    // A fixed seed, so that a failing round can be run again.
    std::mt19937 random(4242);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };

    // The state before the first signal. Each change set describes one step from the previously
    // published list, so the handler moves this copy on after every emission; a stale copy would
    // blame a later change set for earlier differences.
    QList<typename Kind::Record> before = Kind::published(store);
    int emissions = 0;
    QObject::connect(&store, Kind::changed, [&] {
        ++emissions;
        expectChangeExplains(before, Kind::published(store), Kind::change(store));
        before = Kind::published(store);
    });

    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Several writes often land before one delivery, which then holds
        // all of their changes.
        const int writes = 1 + pick(4);
        for (int w = 0; w < writes; ++w) {
            // Just 12 documents, so that writes often replace or delete a record that an earlier
            // one made.
            const int doc = pick(12);
            const QString id = QStringLiteral("r%1").arg(doc, 2, 10, QLatin1Char('0'));
            // A round makes at most 4 writes, so the times keep rising: the last write of round 2
            // is at 23 seconds, the first of round 3 at 30.
            const Timestamp at = this->now().addSeconds(round * 10 + w);
            switch (pick(6)) {
            case 0: // a document that is no record of this kind
                this->cloud->admin()
                    .document(this->path(doc))
                    .set({{"name", 5}, {"title", 5}}, [](const docdb::Status&) {});
                break;
            // The document may not exist at this point; deleting nothing must leave the list as it
            // is.
            case 1: this->cloud->admin().document(this->path(doc)).deleteDocument([](const docdb::Status&) {}); break;
            default: {
                // Five titles and four sort orders over 12 documents make ties common, which puts
                // the order among equal records to the test as well.
                const typename Kind::Record r = Kind::make(id, QStringLiteral("Name %1").arg(pick(5)), pick(4), at,
                                                           pick(5) == 0);
                this->cloud->admin().document(this->path(doc)).set(r.toFirestoreData(), [](const docdb::Status&) {});
            }
            }
            // Settling briefly after about one write in three varies how the writes are spread
            // over deliveries.
            if (pick(3) == 0)
                StoreTest::settle(2);
        }
        StoreTest::settle();
        const QList<typename Kind::Record> expected = this->rebuilt();
        ASSERT_EQ(Kind::published(store), expected) << idsOf(Kind::published(store)).join(',').toStdString() << " vs "
                                                    << idsOf(expected).join(',').toStdString();
    }
    // The change sets are checked only inside the signal handler, so without enough emissions that
    // check could pass by never running.
    EXPECT_GT(emissions, 30);
}

// Listening again starts from the new listener's first delivery: a record
// deleted while the store was not listening must not linger.
TYPED_TEST(RecordListsIncrementalTest, ListeningAgainForgetsWhatTheOldListenerHeld)
{
    using Kind = TypeParam;
    StoreTest::Session& ann = this->listening("ann");
    FirestoreService& store = *ann.store;
    for (int doc = 0; doc < 3; ++doc) {
        const QString id = QStringLiteral("r%1").arg(doc, 2, 10, QLatin1Char('0'));
        this->put(this->path(doc), Kind::make(id, QStringLiteral("Kept"), doc, this->now(), false).toFirestoreData());
    }
    StoreTest::settle();
    ASSERT_EQ(Kind::published(store).size(), 3);
    store.stopListening();
    StoreTest::settle();
    // No listener is there to report this deletion. The store can learn of it only because r01 is
    // missing from the first delivery after it starts again.
    this->remove(this->path(1));
    store.startListening();
    StoreTest::settle();
    EXPECT_EQ(idsOf(Kind::published(store)), (QStringList{"r00", "r02"}));
    EXPECT_EQ(Kind::published(store), this->rebuilt());
}
