// A large batch reads the previous state of its documents in bulk: from a
// listener that holds the whole collection, or in one pass over the ids'
// range, or one by one when the range is mostly other documents. Whichever
// way it goes, every write must see exactly the stored document.
#include "DocdbTest.h"
#include "support/ParamNames.h"

using namespace mk::docdb;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

namespace {

enum class Listening { none, wholeCollection, filtered };

struct PreviousStateCase {
    const char* name;
    Listening listening;
    // Documents between the batch's ids that the batch leaves alone.
    int bystanders;
};

const PreviousStateCase kCases[] = {
    {"NoListenerDenseRange", Listening::none, 0},
    {"NoListenerSparseRange", Listening::none, 1000},
    {"WholeCollectionListener", Listening::wholeCollection, 0},
    {"WholeCollectionListenerSparseRange", Listening::wholeCollection, 1000},
    {"FilteredListenerSparseRange", Listening::filtered, 1000},
};

MK_PRINT_ROW_AS(PreviousStateCase, name)

class BatchPreviousStateTest : public DocdbTest, public ::testing::WithParamInterface<PreviousStateCase> {
protected:
    CollectionReference items = alice.collection("mk_users/alice/items");

    // Ids whose UTF-16 and UTF-8 orders differ (a full-width letter and an
    // emoji) sit among plain ones, so a range taken in the wrong order would
    // miss some.
    static QStringList existingIds()
    {
        QStringList ids;
        for (int i = 0; i < 40; ++i)
            ids << QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'));
        ids << QString::fromUtf8("\xef\xbc\xa1") << QString::fromUtf8("\xf0\x9f\x98\x80") << QStringLiteral("zz");
        return ids;
    }
    static QStringList missingIds()
    {
        QStringList ids;
        for (int i = 0; i < 20; ++i)
            ids << QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'));
        ids << QString::fromUtf8("\xf0\x9f\x98\x81");
        return ids;
    }
};

} // namespace

TEST_P(BatchPreviousStateTest, EveryWriteSeesTheStoredDocument)
{
    const PreviousStateCase& c = GetParam();
    const QStringList existing = existingIds();
    const QStringList missing = missingIds();
    {
        WriteBatch fill = admin.batch();
        for (qsizetype i = 0; i < existing.size(); ++i)
            fill.set(admin.document("mk_users/alice/items/" + existing[i]), {{"n", int(i)}, {"kind", "kept"}});
        for (int i = 0; i < c.bystanders; ++i)
            fill.set(admin.document(QStringLiteral("mk_users/alice/items/m%1").arg(i, 4, 10, QLatin1Char('0'))),
                     {{"n", -1}, {"kind", "bystander"}});
        ASSERT_FALSE(wait(fill.commit()));
    }
    const mk::Timestamp created = db.clock().now();
    db.clock().advanceSeconds(60);

    std::optional<QuerySnapshot> latest;
    ListenerRegistration reg;
    if (c.listening != Listening::none) {
        const Query query = c.listening == Listening::filtered ? items.whereEqualTo("kind", "kept") : Query(items);
        reg = query.addSnapshotListener([&](const Result<QuerySnapshot>& r) {
            ASSERT_TRUE(r.ok());
            latest = *r;
        });
        settle();
        ASSERT_TRUE(latest);
    }

    WriteBatch batch = alice.batch();
    for (const QString& id : existing)
        batch.update(items.document(id), {{"n", FieldValue::increment(100)}});
    for (const QString& id : missing)
        batch.set(items.document(id), {{"n", 7}, {"kind", "new"}});
    ASSERT_FALSE(wait(batch.commit()));

    for (qsizetype i = 0; i < existing.size(); ++i) {
        SCOPED_TRACE(existing[i].toStdString());
        const auto doc = wait(items.document(existing[i]).get());
        ASSERT_TRUE(doc.ok() && doc->exists());
        EXPECT_EQ(doc->data(), (Map{{"n", int(i) + 100}, {"kind", "kept"}}));
        EXPECT_EQ(doc->createTime(), created);
        EXPECT_EQ(doc->updateTime(), created.addSeconds(60));
    }
    for (const QString& id : missing) {
        SCOPED_TRACE(id.toStdString());
        const auto doc = wait(items.document(id).get());
        ASSERT_TRUE(doc.ok() && doc->exists());
        EXPECT_EQ(doc->createTime(), created.addSeconds(60));
    }
    EXPECT_EQ(wait(items.whereEqualTo("kind", "bystander").get())->size(), size_t(c.bystanders));

    // An update of a missing document among many present ones still fails
    // the whole batch.
    WriteBatch refused = alice.batch();
    for (const QString& id : existing)
        refused.update(items.document(id), {{"n", 0}});
    refused.update(items.document("b99"), {{"n", 0}});
    const Status s = wait(refused.commit());
    ASSERT_TRUE(s) << describe(s);
    EXPECT_EQ(s->code, ErrorCode::notFound);
    EXPECT_EQ(*db.stored("mk_users/alice/items/a00"), (Map{{"n", 100}, {"kind", "kept"}}));

    if (c.listening != Listening::none) {
        settle();
        const Query query = c.listening == Listening::filtered ? items.whereEqualTo("kind", "kept") : Query(items);
        const auto fresh = wait(query.get());
        ASSERT_TRUE(fresh.ok());
        EXPECT_EQ(latest->ids(), fresh->ids());
        for (size_t i = 0; i < fresh->size(); ++i)
            EXPECT_EQ((*latest)[i].data(), (*fresh)[i].data()) << (*fresh)[i].id().toStdString();
        reg.remove();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchPreviousStateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PreviousStateCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });
