// The Today screen's rows, patched turn by turn through seeded random edits,
// are after every turn the rows a Today query built from scratch over
// copies of the same tasks gives under the screen's settings: the Today
// list, the coming days and the Inbox count, in every order the screen
// offers, with and without the coming days and filters, across the day
// rolling over, and coming back from the Inbox. TodayPatchTest compares the screen with a screen reading the
// same kept query; this one compares it with nothing it shares.
#include "TodayTestKit.h"
#include "store/TodayEdits.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;

namespace {

struct RowsCase {
    const char* sort;
    bool upcoming;
    const char* priority;
    const char* project;
    quint32 seed;
};

void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.sort << (c.upcoming ? " with the coming days" : "") << ", seed " << c.seed;
}

class TodayScratchTest : public TodayEditsWorld<TodayTest>, public testing::WithParamInterface<RowsCase> {
protected:
    static constexpr int kTurns = 50;
    static constexpr int kUpcomingDays = 3;

    // What the screen's settings ask of the query, written out here.
    TodayQuery::Params params() const
    {
        TodayQuery::Params p;
        p.window = window(GetParam().upcoming ? std::optional(kUpcomingDays) : std::nullopt);
        p.mode = fromRawValue<TodaySortMode>(QString::fromLatin1(GetParam().sort)).value();
        if (const QString priority = QString::fromLatin1(GetParam().priority); !priority.isEmpty())
            p.filter.priority = fromRawValue<TaskPriority>(priority);
        if (const QString project = QString::fromLatin1(GetParam().project); project != todayKeys::allProjects)
            p.filter.project = project;
        return p;
    }
};

QList<MKTask> passing(const std::vector<const MKTask*>& tasks, const TodayFilter& filter)
{
    QList<MKTask> out;
    for (const MKTask* t : tasks)
        if (filter.passes(*t))
            out.append(*t);
    return out;
}

} // namespace

TEST_P(TodayScratchTest, PatchedThroughRandomEditsTheRowsAreWhatAQueryFromScratchGives)
{
    const RowsCase& c = GetParam();
    putWorld();
    TodayEdits(editServices(nullptr), c.seed).putStartingTasks();
    FirestoreService& store = *ann().store;
    TodayEdits edits(editServices(&store), c.seed + 1);

    ann().settings->set(todayKeys::sortMode, QString::fromLatin1(c.sort));
    ann().settings->set(todayKeys::priorityFilter, QString::fromLatin1(c.priority));
    ann().settings->set(todayKeys::projectFilter, QString::fromLatin1(c.project));
    ann().settings->set(todayKeys::includeUpcoming, c.upcoming);
    ann().settings->set(todayKeys::upcomingDays, kUpcomingDays);
    TodayModel& m = makeModel();

    QRandomGenerator days(c.seed);
    int patchedTurns = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::string steps = edits.turn();
        const bool rolled = moveClock(days, steps);
        const quint64 recomputes = m.fullRecomputes();
        settle();
        if (rolled)
            scheduler.advance(24 * 3600 * 1000);
        // Back from the Inbox, the rows are taken afresh from the followed
        // query as it stands.
        if (days.bounded(6) == 0) {
            m.setViewMode(QStringLiteral("inbox"));
            m.setViewMode(QStringLiteral("today"));
            steps += "the Inbox shown and Today again; ";
        }
        const std::string where = turnName(c.seed, turn, steps);

        const ScratchToday scratch(store, params());
        const QList<MKTask> today = m.todayList();
        const QList<MKTask> expected = passing(scratch.listed.today, scratch.params.filter);
        ASSERT_EQ(idsOf(today), idsOf(expected)) << where;
        ASSERT_TRUE(today == expected) << where;
        ASSERT_EQ(idsOf(m.upcomingList()), idsOf(passing(scratch.listed.coming, scratch.params.filter))) << where;
        ASSERT_TRUE(m.upcomingList() == passing(scratch.listed.coming, scratch.params.filter)) << where;
        ASSERT_EQ(m.inboxCount(), scratch.query.inboxCount()) << where;
        if (m.fullRecomputes() == recomputes)
            ++patchedTurns;
    }
    // Most turns patched the rows: the patches, not the recomputes, were
    // compared.
    EXPECT_GE(patchedTurns, kTurns / 2);
}

INSTANTIATE_TEST_SUITE_P(
    SortsAndFilters, TodayScratchTest,
    testing::Values(RowsCase{"Default", false, "", "__none__", 6201}, RowsCase{"Due Date", true, "", "__none__", 6202},
                    RowsCase{"Priority", false, "", "", 6203}, RowsCase{"Due Time", true, "", "__none__", 6204},
                    RowsCase{"Title", false, "high", "__none__", 6205}, RowsCase{"Default", true, "", "work", 6206},
                    RowsCase{"Title", true, "", "__none__", 6207}, RowsCase{"Due Time", false, "", "__none__", 6208}),
    [](const testing::TestParamInfo<RowsCase>& row) {
        return paramName(row.index, QString::fromLatin1(row.param.sort) + (row.param.upcoming ? " coming" : ""));
    });
