/*
 * Exercises DeferredCompletion on a ManualScheduler, so a pause elapses only when a test calls
 * advance() and each boundary can be checked to the millisecond. The tests follow a step from
 * begin() through its pause, or through completeAllNow(), and check that it runs once, that its id
 * is released before it runs, and that a flushed pause cannot trigger a later step under the same
 * id.
 */
#include "support/ComponentFakes.h"
#include "ui/components/DeferredCompletion.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

TEST(DeferredCompletionTest, RunsOnceAfterThePauseAndRefusesTheSameTaskMeanwhile)
{
    ManualScheduler time;
    DeferredCompletion completion(&time);
    int runsA = 0;
    int runsB = 0;
    EXPECT_TRUE(completion.begin(QStringLiteral("a"), [&] { ++runsA; }));
    time.advance(300);
    // Refused because "a" is still pending from time 0; the refused step must not be counted
    // later, which is why runsA ends this round at 1.
    EXPECT_FALSE(completion.begin(QStringLiteral("a"), [&] { ++runsA; }));
    EXPECT_TRUE(completion.begin(QStringLiteral("b"), [&] { ++runsB; }));
    EXPECT_TRUE(completion.isPending(QStringLiteral("a")));
    time.advance(299);
    EXPECT_EQ(runsA, 0);
    // 300 + 299 + 1 = 600 since "a" began, so it is due now, while "b" began at 300 and has until
    // 900.
    time.advance(1);
    EXPECT_EQ(runsA, 1);
    EXPECT_FALSE(completion.isPending(QStringLiteral("a")));
    EXPECT_TRUE(completion.isPending(QStringLiteral("b")));
    time.advance(300);
    EXPECT_EQ(runsB, 1);
    // Once done, the same task can be completed again (after a reopen).
    EXPECT_TRUE(completion.begin(QStringLiteral("a"), [&] { ++runsA; }));
    time.advance(600);
    EXPECT_EQ(runsA, 2);
}

TEST(DeferredCompletionTest, TheTaskIsNoLongerPendingWhenTheStepRuns)
{
    ManualScheduler time;
    DeferredCompletion completion(&time);
    // Left empty until the step runs, so a step that never ran fails the comparison with false
    // instead of passing it.
    std::optional<bool> pendingInStep;
    completion.begin(QStringLiteral("a"), [&] { pendingInStep = completion.isPending(QStringLiteral("a")); });
    time.advance(DeferredCompletion::kDelayMilliseconds);
    EXPECT_EQ(pendingInStep, false);
}

TEST(DeferredCompletionTest, CompletingAllNowRunsEachPendingStepOnceInOrderAndItsPauseThenDoesNothing)
{
    ManualScheduler time;
    DeferredCompletion completion(&time);
    QStringList ran;
    QStringList announced;
    QObject::connect(&completion, &DeferredCompletion::pendingChanged, [&](const QString& id, bool pending) {
        if (!pending)
            announced << id;
    });
    completion.begin(QStringLiteral("a"), [&] { ran << "a"; });
    time.advance(100);
    completion.begin(QStringLiteral("b"), [&] { ran << "b"; });
    completion.completeAllNow();
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
    EXPECT_EQ(announced, (QStringList{"a", "b"}));
    EXPECT_TRUE(completion.pendingIds().isEmpty());

    // Ticked again at once: only its own pause completes it.
    completion.begin(QStringLiteral("a"), [&] { ran << "a again"; });
    // The clock stands at 100, so this reaches 600, when the first pause for "a" would have ended.
    // The second one began at 100 and ends at 700.
    time.advance(DeferredCompletion::kDelayMilliseconds - 100);
    EXPECT_EQ(ran, (QStringList{"a", "b"})) << "the first pause ran the second step";
    EXPECT_TRUE(completion.isPending(QStringLiteral("a")));
    time.advance(100);
    EXPECT_EQ(ran, (QStringList{"a", "b", "a again"}));
    // Nothing is pending any more, so flushing again must not repeat a finished step.
    completion.completeAllNow();
    EXPECT_EQ(ran.size(), 3);
}

} // namespace
} // namespace mk::test
