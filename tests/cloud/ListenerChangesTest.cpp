// The changes a query listener's deliveries carry: applied in order to the
// previous delivery they must give the next one, whatever the writes and
// however many of them joined one delivery.
#include "DocdbTest.h"
#include "access/AccessRules.h"

#include <random>

using namespace mk::docdb;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

namespace {

struct Seen {
    std::vector<QuerySnapshot> deliveries;
    QString error;
};

class ListenerChangesTest : public DocdbTest {
protected:
    void SetUp() override
    {
        Rules rules = mk::AccessRules::ownTrees();
        rules.add("shared/**", [](const RuleContext&) { return true; });
        db.engine()->setRules(std::move(rules));
    }

    static QueryCallback into(Seen& seen)
    {
        return [&seen](const Result<QuerySnapshot>& r) {
            if (r.ok())
                seen.deliveries.push_back(*r);
            else
                seen.error = r.error().message;
        };
    }
};

// Each document as "id@version", the form two lists are compared in.
QStringList described(const std::vector<DocumentSnapshot>& docs)
{
    QStringList out;
    for (const auto& d : docs)
        out << d.id() + "@" + QString::number(d.version());
    return out;
}

// Applies a delivery's changes to the previous list, checking each index.
std::vector<DocumentSnapshot> applied(std::vector<DocumentSnapshot> list, const QuerySnapshot& snap)
{
    for (const DocumentChange& c : snap.documentChanges()) {
        if (c.type != DocumentChange::Type::added) {
            EXPECT_GE(c.oldIndex, 0);
            EXPECT_LT(size_t(c.oldIndex), list.size());
            if (c.oldIndex < 0 || size_t(c.oldIndex) >= list.size())
                return list;
            EXPECT_EQ(list[size_t(c.oldIndex)].id(), c.document.id());
            list.erase(list.begin() + c.oldIndex);
        } else {
            EXPECT_EQ(c.oldIndex, -1);
        }
        if (c.type != DocumentChange::Type::removed) {
            EXPECT_GE(c.newIndex, 0);
            EXPECT_LE(size_t(c.newIndex), list.size());
            if (c.newIndex < 0 || size_t(c.newIndex) > list.size())
                return list;
            list.insert(list.begin() + c.newIndex, c.document);
        } else {
            EXPECT_EQ(c.newIndex, -1);
        }
    }
    return list;
}

} // namespace

TEST_F(ListenerChangesTest, RandomWritesFromTwoClientsReplayToTheQueryResult)
{
    const std::vector<std::pair<QString, Query>> queries = {
        {"all", alice.collection("shared")},
        {"byRank", alice.collection("shared").orderBy("rank")},
        {"byRankDescending", bob.collection("shared").orderBy("rank", Direction::descending)},
        {"tagged", bob.collection("shared").whereEqualTo("tag", "x").orderBy("rank")},
        {"top3", alice.collection("shared").orderBy("rank").limit(3)},
    };
    std::vector<Seen> seen(queries.size());
    std::vector<ListenerRegistration> regs;
    for (size_t i = 0; i < queries.size(); ++i)
        regs.push_back(queries[i].second.addSnapshotListener(into(seen[i])));

    std::mt19937 random(17);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<std::vector<DocumentSnapshot>> replayed(queries.size());
    std::vector<size_t> consumed(queries.size(), 0);
    for (int round = 0; round < 60; ++round) {
        // Several writes before the deliveries run, so they join.
        const int writes = 1 + pick(6);
        for (int w = 0; w < writes; ++w) {
            Database& by = pick(2) ? alice : bob;
            auto doc = by.document(QStringLiteral("shared/d%1").arg(pick(12)));
            const int action = pick(4);
            if (action == 0)
                doc.deleteDocument([](const Status&) {});
            else
                doc.set({{"rank", pick(5)}, {"tag", pick(2) ? "x" : "y"}, {"w", round * 10 + w}}, [](const Status&) {});
        }
        settle();
        for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE(queries[i].first.toStdString() + " round " + std::to_string(round));
            ASSERT_TRUE(seen[i].error.isEmpty()) << seen[i].error.toStdString();
            for (; consumed[i] < seen[i].deliveries.size(); ++consumed[i]) {
                const QuerySnapshot& snap = seen[i].deliveries[consumed[i]];
                EXPECT_TRUE(snap.hasChanges());
                EXPECT_FALSE(snap.documentChanges().empty());
                replayed[i] = applied(std::move(replayed[i]), snap);
                EXPECT_EQ(described(replayed[i]), described(snap.documents()));
            }
            auto fresh = wait(queries[i].second.get());
            ASSERT_TRUE(fresh.ok());
            EXPECT_EQ(described(replayed[i]), described(fresh->documents()));
        }
    }
    for (auto& r : regs)
        r.remove();
}

TEST_F(ListenerChangesTest, WritesBeforeTheDeliveryJoinItKeepingTheFinalStateAndTheWriteOrder)
{
    Seen seen;
    auto reg = alice.collection("shared").orderBy("n").addSnapshotListener(into(seen));
    settle();
    ASSERT_EQ(seen.deliveries.size(), 1u);

    QStringList order;
    alice.document("shared/a").set({{"n", 1}}, [&](const Status&) {
        order << "w1:" + QString::number(seen.deliveries.size());
    });
    bob.document("shared/b").set({{"n", 2}}, [&](const Status&) {
        order << "w2:" + QString::number(seen.deliveries.size());
    });
    alice.document("shared/a").update({{"n", 3}}, [&](const Status&) {
        order << "w3:" + QString::number(seen.deliveries.size());
    });
    bob.document("shared/c").set({{"n", 0}}, [](const Status&) {});
    bob.document("shared/c").deleteDocument([](const Status&) {});
    settle();
    // One delivery, before the first completion, holding the last state.
    ASSERT_EQ(seen.deliveries.size(), 2u);
    EXPECT_EQ(order, (QStringList{"w1:2", "w2:2", "w3:2"}));
    const QuerySnapshot& snap = seen.deliveries[1];
    EXPECT_EQ(snap.ids(), (QStringList{"b", "a"}));
    EXPECT_EQ(*snap[1].value("n"), Value(3));
    // The document that came and went within the delivery is not in it.
    QStringList changed;
    for (const auto& c : snap.documentChanges())
        changed << c.document.id() + (c.type == DocumentChange::Type::added ? "+" : "?");
    EXPECT_EQ(changed, (QStringList{"b+", "a+"}));
    reg.remove();
}

TEST_F(ListenerChangesTest, AHeldSnapshotKeepsItsListWhileWritesGoOn)
{
    ASSERT_FALSE(wait(admin.document("shared/a").set({{"n", 1}})));
    Seen one;
    auto reg = alice.collection("shared").addSnapshotListener(into(one));
    settle();
    auto snapshot = one.deliveries.at(0);
    ASSERT_FALSE(wait(alice.document("shared/b").set({{"n", 2}})));
    settle();
    // The held snapshot keeps what it showed; the new one has the write.
    EXPECT_EQ(snapshot.ids(), QStringList{"a"});
    EXPECT_EQ(one.deliveries.at(1).ids(), (QStringList{"a", "b"}));
    ASSERT_EQ(one.deliveries.at(1).documentChanges().size(), 1u);
    EXPECT_EQ(one.deliveries.at(1).documentChanges()[0].newIndex, 1);
    // Copies of a snapshot share its list.
    const QuerySnapshot copy = one.deliveries.at(1);
    EXPECT_EQ(&copy.documents(), &one.deliveries.at(1).documents());
    reg.remove();
}

// A first delivery of a large collection holds each document once: in the
// listener's list, which the snapshot shares. Its changes (every document
// added, in order) are listed only when asked for, and the snapshot reaches
// the callback without a copy.
TEST_F(ListenerChangesTest, AFirstDeliveryHoldsEachDocumentOnceAndStillAddsEveryOne)
{
    for (const int count : {0, 1, 7, 300}) {
        SCOPED_TRACE("documents " + std::to_string(count));
        const QString collection = QStringLiteral("shared/c%1/items").arg(count);
        WriteBatch batch = admin.batch();
        // Written out of id order: the delivery is in id order all the same.
        for (int i = count - 1; i >= 0; --i)
            batch.set(admin.document(collection + QStringLiteral("/d%1").arg(i, 4, 10, QLatin1Char('0'))), {{"n", i}});
        ASSERT_FALSE(wait(batch.commit()));

        std::vector<long> holders;
        std::optional<QuerySnapshot> first;
        auto reg = alice.collection(collection).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
            ASSERT_TRUE(r.ok());
            if (first)
                return;
            // Counted before anything lists the changes; the handle
            // record() returns is one of them.
            for (const DocumentSnapshot& d : r->documents())
                holders.push_back(d.record().use_count() - 1);
            first = *r;
        });
        settle();
        ASSERT_TRUE(first);
        ASSERT_EQ(holders.size(), size_t(count));
        for (long held : holders)
            EXPECT_EQ(held, 1);

        const QuerySnapshot copy = *first;
        for (const QuerySnapshot* snap : {static_cast<const QuerySnapshot*>(&*first), &copy}) {
            EXPECT_TRUE(snap->hasChanges());
            const auto& changes = snap->documentChanges();
            ASSERT_EQ(changes.size(), size_t(count));
            for (size_t i = 0; i < changes.size(); ++i) {
                EXPECT_EQ(changes[i].type, DocumentChange::Type::added);
                EXPECT_EQ(changes[i].oldIndex, -1);
                EXPECT_EQ(changes[i].newIndex, qsizetype(i));
                EXPECT_EQ(changes[i].document.record(), snap->documents()[i].record());
            }
        }
        EXPECT_EQ(applied({}, copy).size(), size_t(count));
        reg.remove();
    }
}
