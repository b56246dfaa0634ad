#include "DocdbTest.h"
#include "support/ParamNames.h"

using namespace mk::docdb;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;

namespace {

struct IdCase {
    const char* name;
    QString id;
    bool valid;
};

// Ids are stored as UTF-8, so anything that does not survive the trip must be
// refused before it reaches storage: otherwise two ids become one row.
const IdCase kIds[] = {
    {"Ascii", QStringLiteral("task-1"), true},
    {"Accented", QStringLiteral("caf\u00e9"), true},
    {"Emoji", QString::fromUtf16(u"\U0001F600"), true},
    {"LongestAllowed", QString(1500, QLatin1Char('a')), true},
    {"LongestAllowedInThreeByteChars", QString(500, QChar(0x20AC)), true},
    {"OneByteTooLong", QString(1501, QLatin1Char('a')), false},
    {"ThreeByteCharsTooLong", QString(501, QChar(0x20AC)), false},
    {"LoneHighSurrogate", QString(QChar(0xD83D)) + QStringLiteral("x"), false},
    {"LoneLowSurrogate", QStringLiteral("x") + QString(QChar(0xDE00)), false},
    {"HighSurrogateAtEnd", QStringLiteral("x") + QString(QChar(0xD83D)), false},
    {"SwappedPair", QString(QChar(0xDE00)) + QString(QChar(0xD83D)), false},
    {"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    {"Empty", QString(), false},
    {"Slash", QStringLiteral("a/b"), false},
    {"Dot", QStringLiteral("."), false},
    {"DotDot", QStringLiteral(".."), false},
};

MK_PRINT_ROW_AS(IdCase, name)

class DocumentIdTest : public DocdbTest, public ::testing::WithParamInterface<IdCase> {};
class DocumentLimitsTest : public DocdbTest {};

TEST_P(DocumentIdTest, OnlyValidIdsReachStorage)
{
    const IdCase& c = GetParam();
    EXPECT_EQ(ResourcePath::validateSegment(c.id).has_value(), !c.valid);
    const DocumentReference ref = admin.collection(QStringLiteral("items")).document(c.id);
    const Status written = wait(ref.set({{"v", 1}}));
    if (c.valid) {
        EXPECT_FALSE(written) << describe(written);
        EXPECT_EQ(data(wait(ref.get())).value(QStringLiteral("v"))->asInt(), 1);
        return;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(written->code, ErrorCode::invalidArgument);
    EXPECT_FALSE(written->message.isEmpty());
    // Nothing was stored under whatever the id would have become.
    auto all = wait(admin.collection(QStringLiteral("items")).get());
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(all->empty());
    // Reads and queries through such a path fail the same way.
    EXPECT_FALSE(wait(ref.get()).ok());
}

INSTANTIATE_TEST_SUITE_P(Ids, DocumentIdTest, ::testing::ValuesIn(kIds),
                         [](const ::testing::TestParamInfo<IdCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(DocumentLimitsTest, DistinctIdsNeverShareARow)
{
    // Ids that differ only where a lossy encoding would merge them: the
    // replacement character, composed and decomposed forms, case.
    const QStringList ids{QStringLiteral("a?"),        QStringLiteral("a\uFFFD"),    QString::fromUtf16(u"a\U0001F600"),
                          QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"), QStringLiteral("A?")};
    for (qsizetype i = 0; i < ids.size(); ++i)
        ASSERT_FALSE(wait(admin.collection(QStringLiteral("items")).document(ids[i]).set({{"i", int(i)}})));
    // A lone surrogate, which UTF-8 would turn into one of the ids above, is refused.
    EXPECT_TRUE(
        wait(admin.collection(QStringLiteral("items")).document(QStringLiteral("a") + QChar(0xD800)).set({{"i", 99}})));

    auto all = wait(admin.collection(QStringLiteral("items")).get());
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), size_t(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(data(wait(admin.collection(QStringLiteral("items")).document(ids[i]).get()))
                      .value(QStringLiteral("i"))
                      ->asInt(),
                  i)
            << ids[i].toStdString();
}

TEST_F(DocumentLimitsTest, DocumentsAreCappedAtOneMebibyteEncoded)
{
    const DocumentReference ref = alice.document(QStringLiteral("mk_users/alice/notes/big"));
    // Comfortably under, then over, counting the encoding's own bytes.
    EXPECT_FALSE(wait(ref.set({{"text", QString(1000 * 1000, QLatin1Char('x'))}})));
    const Status over = wait(ref.set({{"text", QString(1024 * 1024, QLatin1Char('x'))}}));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->code, ErrorCode::invalidArgument);
    EXPECT_TRUE(over->message.contains(QStringLiteral("mk_users/alice/notes/big"))) << over->message.toStdString();
    // The refused write lost nothing: the earlier document is still there.
    EXPECT_EQ(data(wait(ref.get())).value(QStringLiteral("text"))->asString()->size(), 1000 * 1000);
    // A batch with one oversized document writes none of its documents.
    WriteBatch batch = alice.batch();
    batch.set(alice.document(QStringLiteral("mk_users/alice/notes/small")), {{"text", "x"}});
    batch.set(ref, {{"text", QString(2 * 1024 * 1024, QLatin1Char('y'))}});
    EXPECT_TRUE(wait(batch.commit()));
    EXPECT_FALSE(data(wait(alice.document(QStringLiteral("mk_users/alice/notes/small")).get()))
                     .contains(QStringLiteral("text")));
}

} // namespace
