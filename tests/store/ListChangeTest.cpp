#include "store/ListChange.h"

#include <gtest/gtest.h>

using namespace mk;

namespace {

struct Case {
    const char* name;
    ListChange earlier;
    ListChange later;
    ListChange combined;
};

class ListChangeThen : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(ListChangeThen, CombinesByWhatHappenedToEachId)
{
    EXPECT_EQ(GetParam().earlier.then(GetParam().later), GetParam().combined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListChangeThen,
    testing::Values(Case{"addedThenChangedIsAdded", {{"a"}, {}, {}}, {{}, {"a"}, {}}, {{"a"}, {}, {}}},
                    Case{"addedThenRemovedIsNothing", {{"a"}, {}, {}}, {{}, {}, {"a"}}, {}},
                    Case{"removedThenAddedIsChanged", {{}, {}, {"a"}}, {{"a"}, {}, {}}, {{}, {"a"}, {}}},
                    Case{"changedThenRemovedIsRemoved", {{}, {"a"}, {}}, {{}, {}, {"a"}}, {{}, {}, {"a"}}},
                    Case{"distinctIdsKeepTheirOrder", {{"b"}, {"a"}, {}}, {{}, {"c"}, {"d"}}, {{"b"}, {"a", "c"}, {"d"}}},
                    Case{"wholeStaysWhole", {{}, {}, {}, true}, {{}, {"a"}, {}}, {{}, {"a"}, {}, true}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });
