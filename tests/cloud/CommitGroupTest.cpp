// Commits a server gathers into one group: each lands as if committed on its
// own, in order, and a refused or conflicting one fails alone.
#include "DocdbTest.h"

using namespace mk::docdb;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

namespace {

Mutation mutation(Mutation::Kind kind, const QString& path, Map data = {})
{
    Mutation m;
    m.kind = kind;
    m.path = ResourcePath::parse(path);
    m.data = std::move(data);
    return m;
}

Engine::CommitRequest request(Access access, std::vector<Mutation> mutations,
                              std::vector<Engine::ReadVersion> reads = {})
{
    Engine::CommitRequest r;
    r.access = std::move(access);
    r.mutations = std::move(mutations);
    r.transaction = !reads.empty();
    r.reads = std::move(reads);
    return r;
}

} // namespace

TEST_F(DocdbTest, CommitsInOneGroupLandInOrderAndFailAlone)
{
    const QString tasks = QStringLiteral("mk_users/alice/tasks");
    ASSERT_FALSE(wait(alice.document(tasks + "/n").set({{"n", 1}})));
    const qint64 readVersion = wait(alice.document(tasks + "/n").get())->version();
    std::vector<QuerySnapshot> seen;
    // A listener holding the whole collection: later commits of the group
    // must still see what earlier ones wrote.
    auto reg = alice.collection(tasks).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ASSERT_TRUE(r.ok());
        seen.push_back(*r);
    });
    settle();
    ASSERT_EQ(seen.size(), 1u);

    using Kind = Mutation::Kind;
    std::vector<Engine::CommitRequest> group;
    group.push_back(request(alice.access(), {mutation(Kind::update, tasks + "/n", {{"n", FieldValue::increment(1)}})}));
    group.push_back(request(bob.access(), {mutation(Kind::set, tasks + "/x", {{"n", 0}})}));
    group.push_back(
        request(alice.access(), {mutation(Kind::update, tasks + "/n", {{"n", FieldValue::increment(10)}})}));
    // A transaction that read n before the first commit of the group.
    group.push_back(request(alice.access(), {mutation(Kind::set, tasks + "/n", {{"n", 0}})},
                            {{ResourcePath::parse(tasks + "/n"), readVersion}}));
    group.push_back(request(alice.access(), {mutation(Kind::remove, tasks + "/never")}));
    group.push_back(request(alice.access(), {mutation(Kind::set, tasks + "/m", {{"n", 5}}),
                                             mutation(Kind::update, tasks + "/missing", {{"n", 1}})}));
    group.push_back(request(alice.access(), {mutation(Kind::set, tasks + "/m", {{"n", 6}})}));
    db.engine()->commitGroup(group);

    EXPECT_FALSE(group[0].status);
    ASSERT_TRUE(group[1].status);
    EXPECT_EQ(group[1].status->code, ErrorCode::permissionDenied);
    EXPECT_FALSE(group[2].status);
    ASSERT_TRUE(group[3].status);
    EXPECT_TRUE(group[3].conflict);
    EXPECT_EQ(group[3].status->code, ErrorCode::aborted);
    EXPECT_FALSE(group[4].status);
    ASSERT_TRUE(group[5].status) << "an update of a missing document fails its whole batch";
    EXPECT_EQ(group[5].status->code, ErrorCode::notFound);
    EXPECT_FALSE(group[6].status);

    EXPECT_EQ(db.stored(tasks + "/n"), (Map{{"n", 12}}));
    EXPECT_EQ(db.stored(tasks + "/m"), (Map{{"n", 6}}));
    EXPECT_FALSE(db.stored(tasks + "/x"));
    EXPECT_FALSE(db.stored(tasks + "/missing"));
    // Each commit took a sequence of its own, in order.
    const qint64 n = wait(alice.document(tasks + "/n").get())->version();
    const qint64 m = wait(alice.document(tasks + "/m").get())->version();
    EXPECT_GT(n, readVersion);
    EXPECT_GT(m, n);

    settle();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back().ids(), (QStringList{"m", "n"}));
    EXPECT_EQ(*seen.back().documents()[1].value("n"), Value(12));
    reg.remove();
}

TEST_F(DocdbTest, ATransactionsReadsOfOthersDocumentsAreRefusedAlikeWhateverTheyHold)
{
    // Bob's transaction claims to have read Alice's documents at various
    // versions. Were versions compared before the rules, a conflict would
    // tell him which exist and at which version; every one is refused the
    // same way instead, alone and in a group.
    ASSERT_FALSE(wait(alice.document("mk_users/alice/tasks/t").set({{"n", 1}})));
    const qint64 real = wait(alice.document("mk_users/alice/tasks/t").get())->version();
    using Kind = Mutation::Kind;
    const std::pair<const char*, qint64> reads[] = {
        {"mk_users/alice/tasks/t", real},    {"mk_users/alice/tasks/t", real + 7},   {"mk_users/alice/tasks/t", 0},
        {"mk_users/alice/tasks/missing", 0}, {"mk_users/alice/tasks/missing", real},
    };
    for (const auto& [path, version] : reads) {
        SCOPED_TRACE(std::string(path) + " at " + std::to_string(version));
        const std::vector<Engine::ReadVersion> read{{ResourcePath::parse(QString::fromLatin1(path)), version}};
        bool conflict = false;
        const Status alone = db.engine()->commit(
            bob.access(), {mutation(Kind::set, "mk_users/bob/tasks/x", {{"n", 1}})}, read, &conflict);
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->code, ErrorCode::permissionDenied);
        EXPECT_FALSE(conflict);

        std::vector<Engine::CommitRequest> group;
        group.push_back(request(bob.access(), {mutation(Kind::set, "mk_users/bob/tasks/x", {{"n", 2}})}, read));
        db.engine()->commitGroup(group);
        ASSERT_TRUE(group[0].status);
        EXPECT_EQ(group[0].status->code, ErrorCode::permissionDenied);
        EXPECT_FALSE(group[0].conflict);
    }
    // His own reads still conflict as they should.
    ASSERT_FALSE(wait(bob.document("mk_users/bob/tasks/y").set({{"n", 1}})));
    bool conflict = false;
    const Status own = db.engine()->commit(bob.access(), {mutation(Kind::set, "mk_users/bob/tasks/x", {{"n", 3}})},
                                           {{ResourcePath::parse("mk_users/bob/tasks/y"), 0}}, &conflict);
    ASSERT_TRUE(own);
    EXPECT_TRUE(conflict);
}
