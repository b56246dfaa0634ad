// A listener of a whole collection that keeps none of its documents: the
// rows it hands over first, with every delivery's changes applied in turn,
// are after each delivery exactly what a fresh full read of the collection
// gives, whatever the writes, however they were batched, whoever wrote them
// and whatever the file holds that does not decode.
#include "DocdbTest.h"
#include "access/AccessRules.h"
#include "cloud/docdb/PostgresStorage.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <random>
#include <set>

using namespace mk::docdb;
using mk::cloud::testkit::PostgresCluster;
using mk::docdb::testkit::settle;
using mk::docdb::testkit::TestDatabase;

namespace {

const QString kCollection = QStringLiteral("mk_users/alice/tasks");

Access alice()
{
    return Access{CallerIdentity{QStringLiteral("alice"), {}, {}}, false};
}

// What the client holds: each document's version and fields, and the
// unreadable ones it was told of.
struct Replica {
    std::map<QString, std::pair<qint64, Map>> docs;
    QStringList unreadable;
    int deliveries = 0;
    QString error;

    void take(const DocumentRecord& record)
    {
        docs.insert_or_assign(record.path.lastSegment(), std::pair{record.version, record.data});
    }
    void apply(const RowDelivery& delivery)
    {
        EXPECT_EQ(delivery.first, deliveries == 0);
        ++deliveries;
        unreadable = delivery.unreadable;
        QString previous;
        for (const DocumentChange& c : delivery.changes) {
            const QString id = c.document.id();
            EXPECT_LT(previous, id) << "changes in id order, each document once";
            previous = id;
            const bool held = docs.contains(id);
            EXPECT_EQ(held, c.type != DocumentChange::Type::added) << id.toStdString();
            if (c.type == DocumentChange::Type::removed) {
                EXPECT_FALSE(c.document.exists());
                docs.erase(id);
            } else {
                docs.insert_or_assign(id, std::pair{c.document.version(), c.document.data()});
            }
        }
    }
};

// The collection as a fresh full read gives it.
Replica freshRead(Engine& engine)
{
    QueryDefinition query;
    query.collection = ResourcePath::parse(kCollection);
    auto all = engine.runQuery(Access{std::nullopt, true}, query);
    EXPECT_TRUE(all.ok());
    Replica out;
    if (!all.ok())
        return out;
    for (const DocumentSnapshot& d : *all)
        out.docs.emplace(d.id(), std::pair{d.version(), d.data()});
    out.unreadable = all->unreadablePaths();
    return out;
}

void expectSame(const Replica& held, const Replica& fresh, int step)
{
    ASSERT_EQ(held.docs.size(), fresh.docs.size()) << "step " << step;
    for (const auto& [id, doc] : fresh.docs) {
        const auto it = held.docs.find(id);
        ASSERT_NE(it, held.docs.end()) << id.toStdString() << " at step " << step;
        EXPECT_EQ(it->second.first, doc.first) << id.toStdString() << " at step " << step;
        EXPECT_TRUE(it->second.second == doc.second) << id.toStdString() << " at step " << step;
    }
    QStringList a = held.unreadable;
    QStringList b = fresh.unreadable;
    a.sort();
    b.sort();
    EXPECT_EQ(a, b) << "step " << step;
}

// One shape of history the listener lives through.
struct Shape {
    const char* name;
    unsigned seed;
    int initial; // documents before the listener attaches
    int damaged; // of those, stored bytes that no longer decode
    int steps; // commits after it attached
    int batchMost; // documents one commit writes at most
    int settleEvery; // commits that join one delivery at most
    bool otherProcess; // the writes come from a second engine on the storage
    bool trimLog; // that engine trims its change log, so ours reads afresh
};

const Shape kShapes[] = {
    {"empty, single writes", 1, 0, 0, 60, 1, 1, false, false},
    {"one document", 2, 1, 0, 40, 1, 2, false, false},
    {"many, batches joining deliveries", 3, 300, 0, 80, 40, 4, false, false},
    {"undecodable rows left out", 4, 120, 7, 60, 12, 3, false, false},
    {"every stored row undecodable", 5, 5, 5, 30, 3, 2, false, false},
    {"second process", 6, 80, 0, 60, 10, 3, true, false},
    {"second process, log trimmed", 7, 80, 0, 60, 10, 3, true, true},
};

// Named, not dumped byte by byte, when a case fails.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class RowListenerTest : public ::testing::TestWithParam<Shape> {};

std::optional<QString> newPostgresDatabase(QString* skip)
{
    PostgresCluster* cluster = PostgresCluster::shared(skip);
    if (!cluster)
        return std::nullopt;
    const QString database = cluster->createDatabase(skip);
    return database.isEmpty() ? std::nullopt : std::optional(database);
}

std::unique_ptr<DocumentStorage> openPostgres(const QString& database)
{
    auto s = PostgresStorage::open(database);
    EXPECT_TRUE(s.ok());
    return s.ok() ? std::unique_ptr<DocumentStorage>(std::move(*s)) : nullptr;
}

Map fields(std::mt19937& rng)
{
    Map m{{QStringLiteral("n"), Value(qint64(rng() % 1000))},
          {QStringLiteral("title"), QStringLiteral("Task %1").arg(rng() % 100)}};
    if (rng() % 2)
        m.insert_or_assign(QStringLiteral("notes"), QStringLiteral("some notes"));
    return m;
}

QString docId(unsigned n)
{
    return QStringLiteral("t%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

TEST_P(RowListenerTest, AfterEveryDeliveryTheRowsAreAFreshFullReadOfTheCollection)
{
    const Shape& shape = GetParam();
    std::mt19937 rng(shape.seed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("docs.db"));
    std::optional<QString> database;
    if (shape.otherProcess) {
        QString why;
        database = newPostgresDatabase(&why);
        if (!database)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    }
    const auto open = [&] {
        return database ? std::make_unique<TestDatabase>(openPostgres(*database))
                        : std::make_unique<TestDatabase>(file);
    };

    // The first state, some of it damaged on the disk afterwards.
    std::set<QString> live;
    std::set<QString> damaged;
    {
        auto before = open();
        before->engine()->setRules(mk::AccessRules::ownTrees());
        std::vector<Mutation> writes;
        for (int i = 0; i < shape.initial; ++i) {
            const QString id = docId(unsigned(i) * 3);
            writes.push_back({Mutation::Kind::set, ResourcePath::parse(kCollection + "/" + id), fields(rng)});
            live.insert(id);
        }
        if (!writes.empty()) {
            ASSERT_FALSE(before->engine()->commit(Access{std::nullopt, true}, std::move(writes)));
        }
    }
    for (int i = 0; i < shape.damaged; ++i) {
        const QString id = docId(unsigned(i) * 3 * unsigned(std::max(1, shape.initial / shape.damaged)));
        ASSERT_TRUE(mk::docdb::testkit::flipBitOfStoredDocument(file, kCollection + "/" + id)) << id.toStdString();
        // Staging over a damaged document fails, so nothing writes it.
        live.erase(id);
        damaged.insert(id);
    }

    auto here = open();
    here->engine()->setRules(mk::AccessRules::ownTrees());
    std::unique_ptr<TestDatabase> there;
    if (database) {
        there = open();
        there->engine()->setRules(mk::AccessRules::ownTrees());
    }
    Engine& writer = there ? *there->engine() : *here->engine();

    QObject context;
    auto link = std::make_shared<ClientLink>(ClientLink{&context, [] { return alice(); }});
    auto flag = std::make_shared<ListenerFlag>();
    Replica held;
    const quint64 id = here->engine()->listenRows(
        link, ResourcePath::parse(kCollection), flag, [&](const DocumentRecord& r) { held.take(r); },
        [&](const Result<RowDelivery>& r) {
            if (r.ok())
                held.apply(*r);
            else
                held.error = r.error().message;
        });

    unsigned next = unsigned(shape.initial) * 3 + 1;
    const auto anyLive = [&] {
        auto it = live.begin();
        std::advance(it, qsizetype(rng() % live.size()));
        return *it;
    };
    for (int step = 0; step < shape.steps; ++step) {
        std::vector<Mutation> batch;
        std::set<QString> inBatch;
        const int size = 1 + int(rng() % unsigned(shape.batchMost));
        for (int k = 0; k < size; ++k) {
            const unsigned pick = rng() % 10;
            QString target;
            Mutation m;
            if (pick < 3 || live.empty()) {
                // Some new ids fall between the stored ones.
                target = docId(pick == 0 ? next++ : (next++) * 7 % (unsigned(shape.initial) * 3 + 2));
                m = {Mutation::Kind::set, {}, fields(rng)};
            } else if (pick < 6) {
                target = anyLive();
                m = {Mutation::Kind::set, {}, fields(rng)};
            } else if (pick < 8) {
                target = anyLive();
                m = {Mutation::Kind::update, {}, {{QStringLiteral("n"), Value(qint64(rng() % 1000))}}};
            } else if (pick < 9) {
                target = anyLive();
                m = {Mutation::Kind::remove, {}, {}};
            } else {
                // A document that is not there.
                target = docId(900000 + rng() % 100);
                m = {Mutation::Kind::remove, {}, {}};
            }
            // A damaged document cannot be written over; one write per
            // document and commit keeps the bookkeeping plain.
            if (inBatch.contains(target) || damaged.contains(target))
                continue;
            inBatch.insert(target);
            m.path = ResourcePath::parse(kCollection + "/" + target);
            if (m.kind == Mutation::Kind::remove)
                live.erase(target);
            else
                live.insert(target);
            batch.push_back(std::move(m));
        }
        ASSERT_FALSE(writer.commit(Access{std::nullopt, true}, std::move(batch))) << "step " << step;
        if (shape.trimLog && rng() % 3 == 0) {
            ASSERT_FALSE(writer.pruneChangeLog(1));
        }
        if (rng() % unsigned(shape.settleEvery) != 0 && step + 1 < shape.steps)
            continue;
        if (there) {
            ASSERT_FALSE(here->engine()->catchUp());
        }
        settle();
        ASSERT_TRUE(held.error.isEmpty()) << held.error.toStdString();
        ASSERT_GE(held.deliveries, 1);
        expectSame(held, freshRead(*here->engine()), step);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(held.unreadable.size(), shape.damaged);
    here->engine()->removeListener(id);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RowListenerTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             QString name = QString::fromLatin1(shape.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                             return name.toStdString();
                         });

// A caller the rules refuse gets the refusal and no row at all, also where
// the rules judge each document by what it holds and refuse only a later one.
TEST(RowListenerRefusalTest, ARefusedListenerHandsOverNoRow)
{
    TestDatabase db;
    Rules rules = mk::AccessRules::ownTrees();
    rules.add("{collection}/{doc}", [](const RuleContext& c) {
        const Map* data = c.data();
        return c.request.isRead() && data && data->value("open") && *data->value("open") == Value(true);
    });
    db.engine()->setRules(std::move(rules));
    const auto set = [](const QString& path, Map data) {
        return Mutation{Mutation::Kind::set, ResourcePath::parse(path), std::move(data)};
    };
    ASSERT_FALSE(db.engine()->commit(Access{std::nullopt, true},
                                     {set(kCollection + "/a", {{"n", 1}}), set("open/a", {{"open", true}}),
                                      set("open/b", {{"open", true}}), set("mixed/a", {{"open", true}}),
                                      set("mixed/b", {{"open", false}})}));
    struct Case {
        QString collection;
        Access access;
        int rows; // -1: refused
    };
    const Case cases[] = {
        {kCollection, Access{CallerIdentity{QStringLiteral("bob"), {}, {}}, false}, -1},
        {kCollection, Access{}, -1},
        {QStringLiteral("mixed"), alice(), -1},
        {QStringLiteral("open"), alice(), 2},
        {kCollection, alice(), 1},
    };
    for (const Case& c : cases) {
        QObject context;
        auto link = std::make_shared<ClientLink>(ClientLink{&context, [&] { return c.access; }});
        int rows = 0;
        std::optional<bool> refused;
        db.engine()->listenRows(
            link, ResourcePath::parse(c.collection), std::make_shared<ListenerFlag>(),
            [&](const DocumentRecord&) { ++rows; }, [&](const Result<RowDelivery>& r) { refused = !r.ok(); });
        settle();
        ASSERT_TRUE(refused.has_value()) << c.collection.toStdString();
        EXPECT_EQ(*refused, c.rows < 0) << c.collection.toStdString();
        EXPECT_EQ(rows, std::max(c.rows, 0)) << c.collection.toStdString();
    }
}
