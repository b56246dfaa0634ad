#include "store/LayoutJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace mk;

// Random steps, a few places and many (the two ways a step is applied), on
// vectors whose elements name their places: applying a step must give what
// erasing and inserting one by one gives, and the mapping must send each
// element that stayed to where it is found afterwards.
TEST(LayoutJournalTest, AStepMovesElementsAsErasingAndInsertingOneByOneDoes)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        const int size = int(rng() % 40);
        std::vector<int> list(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            list[size_t(i)] = i;
        const int edits = round % 2 ? 1 + int(rng() % 4) : 9 + int(rng() % 20);
        LayoutStep step;
        for (int i = 0; i < size; ++i)
            if (int(rng() % unsigned(size)) < edits / 2)
                step.removed.push_back(i);
        const int filled = int(rng() % unsigned(edits + 1));
        std::vector<qsizetype> places(size_t(size) - step.removed.size() + size_t(filled));
        for (size_t i = 0; i < places.size(); ++i)
            places[i] = qsizetype(i);
        std::shuffle(places.begin(), places.end(), rng);
        step.inserted.assign(places.begin(), places.begin() + filled);
        std::sort(step.inserted.begin(), step.inserted.end());
        std::vector<int> expected = list;
        for (auto it = step.removed.rbegin(); it != step.removed.rend(); ++it)
            expected.erase(expected.begin() + *it);
        for (qsizetype at : step.inserted)
            expected.insert(expected.begin() + at, -1);
        std::vector<int> applied = list;
        ASSERT_TRUE(step.apply(applied, -1));
        ASSERT_EQ(applied, expected) << "round " << round;
        LayoutStep::Mapping moved(step);
        for (int i = 0; i < size; ++i) {
            if (std::binary_search(step.removed.begin(), step.removed.end(), i))
                continue;
            const qsizetype at = moved(i);
            ASSERT_LT(size_t(at), applied.size());
            EXPECT_EQ(applied[size_t(at)], i) << "round " << round;
        }
    }
}

// A step that does not fit the vector leaves it alone, and the journal
// answers only for generations whose every later step it still holds.
TEST(LayoutJournalTest, TheJournalAnswersOnlyForStepsItHolds)
{
    std::vector<int> list = {0, 1, 2};
    EXPECT_FALSE((LayoutStep{0, {3}, {}, {}}.apply(list, -1)));
    EXPECT_FALSE((LayoutStep{0, {0}, {3}, {}}.apply(list, -1)));
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2}));

    LayoutJournal journal;
    journal.forgetUpTo(4);
    EXPECT_FALSE(journal.since(3));
    ASSERT_TRUE(journal.since(4));
    EXPECT_TRUE(journal.since(4)->empty());
    // Generation 6 went to another list: no step of its own.
    for (quint64 g : {5, 7, 8})
        journal.record(LayoutStep{g, {}, {}, {}});
    ASSERT_TRUE(journal.since(5));
    ASSERT_EQ(journal.since(5)->size(), 2u);
    EXPECT_EQ(journal.since(5)->front().generation, 7u);
    EXPECT_EQ(journal.since(4)->size(), 3u);
    for (quint64 g = 9; g < 40; ++g)
        journal.record(LayoutStep{g, {}, {}, {}});
    EXPECT_FALSE(journal.since(8));
    ASSERT_TRUE(journal.since(38));
    EXPECT_EQ(journal.since(38)->size(), 1u);
}
