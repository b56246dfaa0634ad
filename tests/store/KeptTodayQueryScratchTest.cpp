// The store's Today query, followed through seeded random edits, holds
// after every turn what a query built from scratch over copies of the same
// tasks holds: the same members in the same order, standing for the same
// copies, and the same Inbox count, in every order the screen offers, with
// and without the coming days, across the day rolling over. The followed
// query is never built afresh where it could follow, so this compares the
// following with a sort, not a sort with itself.
#include "TodayEdits.h"
#include "WriteTest.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;

namespace {

struct ScratchCase {
    TodaySortMode mode;
    bool coming;
    // What the Inbox count reads besides the lists.
    bool separateUndated;
    TodayFilter filter;
    quint32 seed;
};

class KeptTodayQueryScratchTurnTest : public WriteTest {};

// Today's members of the query asked for, in order.
QStringList todayIds(KeptTodayQuery& kept, const TodayQuery::Params& params)
{
    kept.query(params);
    return idsOf(kept.listed().today);
}

void PrintTo(const ScratchCase& c, std::ostream* os)
{
    *os << rawValue(c.mode).toStdString() << (c.coming ? " with the coming days" : "") << ", seed " << c.seed;
}

class KeptTodayQueryScratchTest : public TodayEditsWorld<WriteTest>, public testing::WithParamInterface<ScratchCase> {
protected:
    static constexpr int kTurns = 60;

    TodayQuery::Params params() const
    {
        TodayQuery::Params p;
        p.window = window(GetParam().coming ? std::optional(3) : std::nullopt);
        p.mode = GetParam().mode;
        p.separateUndated = GetParam().separateUndated;
        p.filter = GetParam().filter;
        return p;
    }
};

} // namespace

TEST_P(KeptTodayQueryScratchTest, FollowedThroughRandomEditsItHoldsWhatAQueryFromScratchHolds)
{
    const ScratchCase& c = GetParam();
    putWorld();
    FirestoreService& store = *open("ann").store;
    const TodayEdits::Services services = editServices(&store);
    TodayEdits edits(services, c.seed);
    edits.putStartingTasks();
    store.startListening();
    settle();
    KeptTodayQuery& kept = store.todayQuery();
    kept.query(params());

    QRandomGenerator days(c.seed);
    int followedTurns = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::string steps = edits.turn();
        moveClock(days, steps);
        settle();
        const std::string where = turnName(c.seed, turn, steps);

        // A followed query is taken as it stands, not built again.
        const bool following = kept.isFollowing();
        const quint64 rebuilds = kept.rebuilds();
        const TodayQuery& query = kept.query(params());
        if (following && kept.rebuilds() == rebuilds)
            ++followedTurns;

        const ScratchToday scratch(store, params());
        ASSERT_EQ(idsOf(kept.listed().today), idsOf(scratch.listed.today)) << where;
        ASSERT_EQ(idsOf(kept.listed().coming), idsOf(scratch.listed.coming)) << where;
        const TodayQuery::Listed listed = kept.listed();
        for (size_t i = 0; i < listed.today.size(); ++i)
            ASSERT_EQ(*listed.today[i], *scratch.listed.today[i]) << where << "today's row " << i;
        for (size_t i = 0; i < listed.coming.size(); ++i)
            ASSERT_EQ(*listed.coming[i], *scratch.listed.coming[i]) << where << "the coming days' row " << i;
        ASSERT_EQ(query.inboxCount(), scratch.query.inboxCount()) << where;
    }
    // What it cannot follow (another day, a project hidden, a shared list
    // reordered by its delivery) is rare: most turns compared a followed
    // query, not one sort with another.
    EXPECT_GE(followedTurns, kTurns * 2 / 3);
}

// An own task and a shared one edited in the same turn: the own one, heard
// first, is placed together with the shared one, not against the shared
// one's old place while its key is already new.
TEST_F(KeptTodayQueryScratchTurnTest, AnOwnAndASharedEditInOneTurnAreWeighedTogether)
{
    cloud->clock().set(berlin(2026, 1, 14, 6));
    shareProject(TodayEdits::kShared, {{"ann", SharingPermissions::all()}});
    const auto timed = [&](const QString& id, std::optional<QString> time) {
        MKTask t = makeTask(id, id, now());
        if (time) {
            t.dueDate = berlin(2026, 1, 14, 12);
            t.dueTime = time;
        }
        return t;
    };
    for (const auto& [id, time] : {std::pair{"b", "07:00"}, {"c", "08:00"}, {"d", "10:00"}, {"e", "11:00"}})
        putTask(QStringLiteral("mk_users/ann/tasks/") + id, timed(id, QString(time)));
    putTask("mk_users/ann/tasks/a", timed("a", std::nullopt));
    MKTask theirs = timed("s", QStringLiteral("09:00"));
    theirs.projectId = TodayEdits::kShared;
    putTask("mk_shared_projects/sp/tasks/s", theirs);
    FirestoreService& store = *listening("ann").store;
    TodayQuery::Params params;
    params.window = {berlin(2026, 1, 15), std::nullopt};
    params.mode = TodaySortMode::dueTime;
    KeptTodayQuery& kept = store.todayQuery();
    ASSERT_EQ(todayIds(kept, params), QStringList({"b", "c", "s", "d", "e"}));

    MKTask a = *find(store.tasks(), "a");
    a.dueDate = berlin(2026, 1, 14, 12);
    a.dueTime = QStringLiteral("07:30");
    store.updateTask(a, false);
    MKTask s = *find(store.sharedProjectTasks().value(TodayEdits::kShared), "s");
    s.dueTime = QStringLiteral("06:00");
    store.updateTask(s, false);
    settle();

    ASSERT_TRUE(kept.isFollowing());
    EXPECT_EQ(todayIds(kept, params), QStringList({"s", "b", "a", "c", "d", "e"}));
}

namespace {

const ScratchCase kScratchCases[] = {
    {TodaySortMode::default_, false, true, {}, 6101},
    {TodaySortMode::default_, true, false, {}, 6102},
    {TodaySortMode::dueDate, false, false, {}, 6103},
    {TodaySortMode::dueDate, true, true, {TaskPriority::high, std::nullopt}, 6104},
    {TodaySortMode::priority, false, true, {std::nullopt, QString()}, 6105},
    {TodaySortMode::priority, true, true, {}, 6106},
    {TodaySortMode::dueTime, false, true, {}, 6107},
    {TodaySortMode::dueTime, true, false, {}, 6108},
    {TodaySortMode::title, false, true, {std::nullopt, QStringLiteral("work")}, 6109},
    {TodaySortMode::title, true, true, {}, 6110},
};

std::string scratchName(const testing::TestParamInfo<ScratchCase>& row)
{
    return paramName(row.index, rawValue(row.param.mode) + (row.param.coming ? QStringLiteral(" coming") : QString()));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(SortsAndWindows, KeptTodayQueryScratchTest, testing::ValuesIn(kScratchCases), scratchName);
