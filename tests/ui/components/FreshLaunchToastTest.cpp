// The launch toast announces a restored session once, for three seconds,
// and leaves at once with its host.
#include "support/AccessibleTree.h"
#include "support/ComponentFakes.h"
#include "ui/components/FreshLaunchToast.h"

#include "support/WaitUntil.h"
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// Plays the toast's host: it owns the flag the toast reads, counts how often the toast clears it,
// and supplies the scheduler that times the announcement. The scheduler is declared before the
// host because members are destroyed in reverse order, so the host and the toast inside it go
// while the scheduler and the flag still exist.
class FreshLaunchToastTest : public ::testing::Test {
protected:
    // Set the flag before calling this if the toast should announce on its first showing. Call it
    // once per test, since it installs the layout on the shared host.
    FreshLaunchToast* showToast()
    {
        auto* toast = new FreshLaunchToast({[this] { return flag; },
                                            [this] {
                                                flag = false;
                                                ++clears;
                                            }},
                                           &scheduler, &host);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(toast);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        return toast;
    }

    bool flag = false;
    int clears = 0;
    ManualScheduler scheduler;
    QWidget host;
};

} // namespace

TEST_F(FreshLaunchToastTest, AFreshSignInShowsNothing)
{
    FreshLaunchToast* toast = showToast();
    EXPECT_FALSE(toast->isShown());
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(toast->objectName(), "freshLaunchToast");
    // Nothing drawn, nothing heard; and never its identifier.
    EXPECT_EQ(test::spokenName(toast), QString());
}

TEST_F(FreshLaunchToastTest, ARestoreIsAnnouncedOnceForThreeSeconds)
{
    flag = true;
    FreshLaunchToast* toast = showToast();
    EXPECT_TRUE(toast->isShown());
    EXPECT_FALSE(flag) << "cleared when shown";
    EXPECT_EQ(clears, 1);
    // The shown period runs on the manual scheduler, but presence is polled in real time, so
    // fading in uses up none of the three seconds.
    MK_TRY_COMPARE_WITH_TIMEOUT(toast->presence(), 1.0, 2000);
    EXPECT_EQ(test::spokenName(toast), FreshLaunchToast::text()) << "heard while it shows";
    // One millisecond short of the end the toast must still be up; the next advance(1) lands
    // exactly on it.
    scheduler.advance(FreshLaunchToast::kShownMilliseconds - 1);
    EXPECT_TRUE(toast->isShown());
    scheduler.advance(1);
    EXPECT_FALSE(toast->isShown());
    EXPECT_EQ(test::spokenName(toast), QString()) << "silent once it goes";
    MK_TRY_COMPARE_WITH_TIMEOUT(toast->presence(), 0.0, 2000);

    toast->hide();
    toast->show();
    EXPECT_FALSE(toast->isShown()) << "the flag was cleared: no second announcement";
}

TEST_F(FreshLaunchToastTest, LeavingTheScreenEndsTheWaitAtOnce)
{
    flag = true;
    FreshLaunchToast* toast = showToast();
    ASSERT_TRUE(toast->isShown());
    toast->hide();
    EXPECT_FALSE(toast->isShown());
    // Lets the full period pass after the hide, so a wait that had survived would run out here.
    scheduler.advance(FreshLaunchToast::kShownMilliseconds);
    EXPECT_FALSE(toast->isShown());
}

// The stored session may come back after the window is already up: the
// announcement follows when the host passes the flag on, and only once.
TEST_F(FreshLaunchToastTest, ARestoreFinishingAfterTheToastIsOnScreenIsStillAnnounced)
{
    FreshLaunchToast* toast = showToast();
    ASSERT_FALSE(toast->isShown());
    flag = true;
    toast->announceIfRestored();
    EXPECT_TRUE(toast->isShown());
    EXPECT_EQ(clears, 1);
    // The first announcement cleared the flag, so a repeated call finds nothing to announce and
    // clears stays at 1.
    toast->announceIfRestored();
    EXPECT_EQ(clears, 1);

    toast->hide();
    // Raised again while the toast is hidden: the flag must survive the call, because clearing it
    // without showing anything would lose the announcement.
    flag = true;
    toast->announceIfRestored();
    EXPECT_FALSE(toast->isShown()) << "off screen, nothing is announced";
    EXPECT_TRUE(flag);
}
