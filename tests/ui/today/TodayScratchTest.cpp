// The Today screen's rows, patched turn by turn through seeded random edits,
// are after every turn the rows a Today query built from scratch over
// copies of the same tasks gives under the screen's settings: the Today
// list, the coming days and the Inbox count, in every order the screen
// offers, with and without the coming days and filters, across the day
// rolling over, and coming back from the Inbox. TodayPatchTest compares the screen with a screen reading the
// same kept query; this one compares it with nothing it shares. The
// entries the rows are drawn from, and what the view was told each turn,
// are also those of a screen made afresh: the rows copy no task, so a row
// pointing at a task the store moved, or told unchanged while its value
// changed, shows here.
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

    // The case's sort, filters and coming days, set as the screen's settings.
    void applyCaseSettings()
    {
        const RowsCase& c = GetParam();
        ann().settings->set(todayKeys::sortMode, QString::fromLatin1(c.sort));
        ann().settings->set(todayKeys::priorityFilter, QString::fromLatin1(c.priority));
        ann().settings->set(todayKeys::projectFilter, QString::fromLatin1(c.project));
        ann().settings->set(todayKeys::includeUpcoming, c.upcoming);
        ann().settings->set(todayKeys::upcomingDays, kUpcomingDays);
    }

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

    applyCaseSettings();
    TodayModel& m = makeModel();
    ShownEntries shown;
    shown.take(m.entries());
    QList<TodayEntriesDiff> told;
    QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& d) { told.append(d); });

    QRandomGenerator days(c.seed);
    int patchedTurns = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        told.clear();
        const quint64 recomputes = m.fullRecomputes();
        std::string steps = edits.turn();
        const bool rolled = moveClock(days, steps);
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

        const TodayModel fresh(modelServices());
        ASSERT_EQ(idsOfEntries(m.entries()), idsOfEntries(fresh.entries())) << where;
        for (qsizetype i = 0; i < m.entries().size(); ++i)
            ASSERT_TRUE(m.entries()[i] == fresh.entries()[i]) << where << ", entry " << i;
        // A turn that only patched told the view the step from what it
        // showed; a recompute tells at least that much.
        const TodayEntriesDiff step = TodayEntriesDiff::between(shown.entries, fresh.entries());
        if (m.fullRecomputes() == recomputes && told.size() == 1) {
            EXPECT_EQ(told[0].added, step.added) << where;
            EXPECT_EQ(told[0].removed, step.removed) << where;
            EXPECT_EQ(told[0].changed, step.changed) << where;
            EXPECT_EQ(told[0].reordered, step.reordered) << where;
        } else if (told.isEmpty()) {
            EXPECT_TRUE(step.isEmpty()) << where << ": nothing told";
        } else {
            for (const QString& id : step.changed)
                EXPECT_TRUE(std::any_of(
                    told.cbegin(), told.cend(),
                    [&](const TodayEntriesDiff& d) { return d.changed.contains(id) || d.added.contains(id); }))
                    << where << ": " << id.toStdString() << " was told unchanged";
        }
        shown.take(m.entries());
        if (m.fullRecomputes() == recomputes)
            ++patchedTurns;
    }
    // Most turns patched the rows: the patches, not the recomputes, were
    // compared.
    EXPECT_GE(patchedTurns, kTurns / 2);
}

// The Inbox's sections, through the same random edits with the Inbox
// shown (and its No Due Date section turned on and off), are those of a
// query built from scratch: each section's ids in order and each task's
// value. The column is that of a screen made afresh, and what the view was
// told each turn is exactly the step from what it showed.
TEST_P(TodayScratchTest, InTheInboxThroughRandomEditsTheSectionsAreWhatAQueryFromScratchGives)
{
    const RowsCase& c = GetParam();
    putWorld();
    TodayEdits(editServices(nullptr), c.seed).putStartingTasks();
    FirestoreService& store = *ann().store;
    TodayEdits edits(editServices(&store), c.seed + 7);

    applyCaseSettings();
    TodayModel& m = makeModel();
    m.setViewMode(QStringLiteral("inbox"));
    ShownEntries shown;
    shown.take(m.entries());
    QList<TodayEntriesDiff> told;
    QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& d) { told.append(d); });

    QRandomGenerator days(c.seed + 7);
    int nonEmpty = 0;
    int patchedTurns = 0;
    int shownTurns = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::string steps;
        if (days.bounded(8) == 0) {
            ann().settings->set(todayKeys::showNoDueDateInInbox, !m.showNoDueDateInInbox());
            settle();
            steps += "No Due Date turned " + std::string(m.showNoDueDateInInbox() ? "on" : "off") + "; ";
            shown.take(m.entries());
        }
        told.clear();
        const quint64 recomputes = m.fullRecomputes();
        const quint64 patches = m.inboxPatches();
        shownTurns += !m.inboxNeedsFiling().isEmpty() || !m.inboxNoDueDate().isEmpty();
        steps += edits.turn();
        const bool rolled = moveClock(days, steps);
        settle();
        if (rolled)
            scheduler.advance(24 * 3600 * 1000);
        const std::string where = turnName(c.seed, turn, steps);
        patchedTurns += m.fullRecomputes() == recomputes && m.inboxPatches() > patches;

        TodayQuery::Params asked = params();
        asked.separateUndated = m.showNoDueDateInInbox();
        const ScratchToday scratch(store, asked);
        const TodayQuery::InboxSections inbox = scratch.query.inboxSections(scratch.sources());
        for (const auto& [name, now, expected] : {std::tuple{"needs filing", m.inboxNeedsFiling(), &inbox.needsFiling},
                                                  std::tuple{"no due date", m.inboxNoDueDate(), &inbox.noDueDate},
                                                  std::tuple{"all", m.allInboxTasks(), &inbox.all}}) {
            ASSERT_EQ(idsOf(now), idsOf(*expected)) << where << ", " << name;
            ASSERT_TRUE(now == passing(*expected, {})) << where << ", " << name;
        }
        ASSERT_EQ(m.inboxCount(), scratch.query.inboxCount()) << where;
        nonEmpty += !inbox.all.empty();

        TodayModel fresh(modelServices());
        fresh.setViewMode(QStringLiteral("inbox"));
        ASSERT_EQ(idsOfEntries(m.entries()), idsOfEntries(fresh.entries())) << where;
        for (qsizetype i = 0; i < m.entries().size(); ++i)
            ASSERT_TRUE(m.entries()[i] == fresh.entries()[i]) << where << ", entry " << i;
        const TodayEntriesDiff step = TodayEntriesDiff::between(shown.entries, fresh.entries());
        if (told.isEmpty()) {
            EXPECT_TRUE(step.isEmpty()) << where << ": nothing told";
        } else if (told.size() > 1) {
            // The day rolled over too: each change was told in one of them.
            for (const QString& id : step.changed + step.added)
                EXPECT_TRUE(std::any_of(
                    told.cbegin(), told.cend(),
                    [&](const TodayEntriesDiff& d) { return d.changed.contains(id) || d.added.contains(id); }))
                    << where << ": " << id.toStdString() << " was not told";
        } else {
            EXPECT_EQ(told[0].added, step.added) << where;
            EXPECT_EQ(told[0].removed, step.removed) << where;
            EXPECT_EQ(told[0].changed, step.changed) << where;
            EXPECT_EQ(told[0].reordered, step.reordered) << where;
        }
        shown.take(m.entries());
    }
    // The sections held tasks through most turns: they were compared. Of
    // the turns that began with rows shown, the patches, not only the
    // recomputes, were.
    EXPECT_GE(nonEmpty, kTurns / 2);
    EXPECT_GE(patchedTurns, shownTurns / 4) << shownTurns << " turns began with rows shown";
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
