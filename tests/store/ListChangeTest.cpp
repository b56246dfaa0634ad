/*
 * Checks how two successive list changes merge into one, and how a longer run folds. A change is
 * written as its added, changed and removed ids, in that order, with an optional fourth flag for a
 * change of the whole list. Pairs go through `then`; runs go through both a ListChangeCombiner and
 * a chain of `then` calls, and both must give the row's result.
 */
#include "store/ListChange.h"
#include "store/ListChangeCombiner.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

using namespace mk;

namespace {

// The name also becomes the end of the gtest name, so it must be unique within the suite and hold
// letters, digits and underscores only.
struct Case {
    const char* name;
    ListChange earlier;
    ListChange later;
    ListChange combined;
};

MK_PRINT_ROW_AS(Case, name)

class ListChangeThen : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(ListChangeThen, CombinesByWhatHappenedToEachId)
{
    EXPECT_EQ(GetParam().earlier.then(GetParam().later), GetParam().combined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListChangeThen,
    testing::Values(
        Case{"addedThenChangedIsAdded", {{"a"}, {}, {}}, {{}, {"a"}, {}}, {{"a"}, {}, {}}},
        Case{"addedThenRemovedIsNothing", {{"a"}, {}, {}}, {{}, {}, {"a"}}, {}},
        Case{"removedThenAddedIsChanged", {{}, {}, {"a"}}, {{"a"}, {}, {}}, {{}, {"a"}, {}}},
        Case{"changedThenRemovedIsRemoved", {{}, {"a"}, {}}, {{}, {}, {"a"}}, {{}, {}, {"a"}}},
        Case{"distinctIdsKeepTheirOrder", {{"b"}, {"a"}, {}}, {{}, {"c"}, {"d"}}, {{"b"}, {"a", "c"}, {"d"}}},
        Case{"wholeStaysWhole", {{}, {}, {}, true}, {{}, {"a"}, {}}, {{}, {"a"}, {}, true}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

namespace {

struct Run {
    const char* name;
    QList<ListChange> steps;
    ListChange combined;
};

MK_PRINT_ROW_AS(Run, name)

class ListChangeCombinerRuns : public testing::TestWithParam<Run> {};

} // namespace

TEST_P(ListChangeCombinerRuns, FoldsARunAsThenInTurnWould)
{
    ListChangeCombiner combiner;
    // The fold starts from an empty change, so the row without steps expects an empty result from
    // both ways.
    ListChange folded;
    for (const ListChange& step : GetParam().steps) {
        combiner.add(step);
        folded = folded.then(step);
    }
    EXPECT_EQ(combiner.combined(), GetParam().combined);
    EXPECT_EQ(folded, GetParam().combined);
}

// In oneEditPerTask the ids a, b, c, a fold to a, b, c: a repeated id keeps its first place.
INSTANTIATE_TEST_SUITE_P(
    Runs, ListChangeCombinerRuns,
    testing::Values(
        Run{"nothing", {}, {}},
        Run{"addedChangedRemovedIsNothing", {{{"a"}, {}, {}}, {{}, {"a"}, {}}, {{}, {}, {"a"}}}, {}},
        Run{"removedAddedChangedIsChanged", {{{}, {}, {"a"}}, {{"a"}, {}, {}}, {{}, {"a"}, {}}}, {{}, {"a"}, {}}},
        Run{"addedRemovedAddedIsAdded", {{{"a"}, {}, {}}, {{}, {}, {"a"}}, {{"a"}, {}, {}}}, {{"a"}, {}, {}}},
        Run{"oneEditPerTask",
            {{{}, {"a"}, {}}, {{}, {"b"}, {}}, {{}, {"c"}, {}}, {{}, {"a"}, {}}},
            {{}, {"a", "b", "c"}, {}}},
        Run{"wholeAnywhereIsWhole", {{{}, {"a"}, {}}, {{}, {}, {}, true}, {{}, {}, {"b"}}}, {{}, {"a"}, {"b"}, true}}),
    [](const testing::TestParamInfo<Run>& param) { return std::string(param.param.name); });

TEST(ListChangeCombiner, ManyEditsCombineToEveryIdOnceInFirstSeenOrder)
{
    ListChangeCombiner combiner;
    QStringList ids;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5000; ++i) {
            const QString id = QString::number(i);
            if (round == 0)
                ids.append(id);
            // The second round repeats the same 5000 ids, so 10000 adds must still give 5000 ids,
            // from 0 to 4999 in order.
            combiner.add(ListChange{{}, {id}, {}});
        }
    EXPECT_EQ(combiner.combined(), (ListChange{{}, ids, {}}));
}
