/*
 * Drives an undo stack on hand-advanced timers and checks which entries remain, which dismissals
 * are pending and how often the change signal fires.
 */
#include "store/UndoStack.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mk;
using namespace std::chrono_literals;

namespace {

UndoAction entry(const QString& id)
{
    UndoAction a;
    a.id = id;
    return a;
}

QStringList ids(const UndoStack& stack)
{
    QStringList out;
    for (const UndoAction& a : stack.undoActions())
        out.append(a.id);
    return out;
}

} // namespace

TEST(UndoStackTest, EntriesLeaveOnTheirOwnTimerUnlessTakenFirst)
{
    UndoStack stack;
    auto owned = std::make_unique<ManualUndoDismissalTimers>();
    // The stack takes over the owner below, so this reference is the test's handle for moving
    // time.
    ManualUndoDismissalTimers& timers = *owned;
    stack.setTimers(std::move(owned));
    QSignalSpy changed(&stack, &UndoStack::undoActionsChanged);

    stack.push(entry("a"));
    timers.advance(3s);
    stack.push(entry("b"));
    stack.append(entry("c"));
    EXPECT_EQ(stack.pendingDismissals(), QStringList({"a", "b"})) << "an appended entry waits for its dismissal";
    stack.scheduleDismissal("c");

    stack.remove("b");
    EXPECT_EQ(ids(stack), QStringList({"a", "c"}));
    EXPECT_EQ(timers.pendingCount(), 2u) << "taking an entry cancels its timer";

    // The clock reaches 5 s: "a", pushed at 0 s, leaves, while "c", scheduled at 3 s, stays.
    timers.advance(2s);
    EXPECT_EQ(ids(stack), QStringList{"c"});
    stack.remove("nothing");
    // Three additions, the removal of "b" and the expiry of "a" make five.
    EXPECT_EQ(changed.count(), 5) << "removing an unknown entry is no change";

    stack.clear();
    EXPECT_TRUE(stack.undoActions().isEmpty());
    EXPECT_TRUE(stack.pendingDismissals().isEmpty());
    EXPECT_EQ(timers.pendingCount(), 0u);
    stack.clear();
    EXPECT_EQ(changed.count(), 6);
}
