// Apps on two server processes and one PostgreSQL cluster through about a
// hundred faults at random (cut connections, lost answers, writes refused
// once, kill -9 of a server, an immediate stop of PostgreSQL, a restart with
// the queue copied back, an older copy of a queue put back, a start on a full
// disk, a second app on a profile, a profile copied to a new app): every
// write made is there exactly once, the last write of each app wins, the
// counters count what was counted, and nobody is signed out. The long form is
// bench/FaultInjectionBench.cpp.
#include "testkit/server/FaultInjectionRun.h"

#include <cstdio>
#include <gtest/gtest.h>

using mk::server::testkit::FaultRunOptions;
using mk::server::testkit::runFaultInjection;

TEST(FaultInjectionTest, EveryAcknowledgedWriteIsAppliedOnceAndInOrderThroughAHundredFaults)
{
    FaultRunOptions options;
    options.serverProgram = QStringLiteral(MK_SERVER_PROGRAM);
    options.faults = 100;
    options.seed = 20261219;
    options.faultIntervalMs = 200;
    const auto figures = runFaultInjection(options);
    if (figures.failure.startsWith(QLatin1String("no PostgreSQL")))
        GTEST_SKIP() << figures.failure.toStdString();
    const std::string details = figures.details.mid(0, 20).join('\n').toStdString();
    std::printf("faults %d (cuts %d, lost answers %d, refused once %d, server kills %d, PostgreSQL restarts %d, "
                "restarts copied back %d, older copies put back %d, full-disk opens %d, queues out of reach %d, "
                "second apps %d, profile "
                "copies %d); writes made %lld, acknowledged %lld, carried over %lld, lost %lld, duplicated %lld, "
                "reordered %lld, sign-outs %lld\n",
                figures.faults, figures.cuts, figures.lostAnswers, figures.refusedOnce, figures.serverKills,
                figures.databaseRestarts, figures.restartsCopiedBack, figures.olderCopiesPutBack, figures.fullDiskOpens,
                figures.queuesOutOfReach, figures.secondApps, figures.profileCopies, figures.writesMade,
                figures.writesAcknowledged, figures.carriedOver, figures.lost, figures.duplicated, figures.reordered,
                figures.signOuts);
    ASSERT_TRUE(figures.failure.isEmpty()) << figures.failure.toStdString() << '\n' << details;
    EXPECT_EQ(figures.faults, 100);
    EXPECT_GT(figures.writesAcknowledged, 0);
    EXPECT_EQ(figures.writesAcknowledged + figures.carriedOver, figures.writesMade) << details;
    // Each new history came up at least once in the hundred.
    EXPECT_GT(figures.restartsCopiedBack, 0);
    EXPECT_GT(figures.olderCopiesPutBack, 0);
    EXPECT_GT(figures.fullDiskOpens, 0);
    EXPECT_GT(figures.queuesOutOfReach, 0);
    EXPECT_GT(figures.secondApps, 0);
    EXPECT_GT(figures.profileCopies, 0);
    EXPECT_EQ(figures.lost, 0) << details;
    EXPECT_EQ(figures.duplicated, 0) << details;
    EXPECT_EQ(figures.reordered, 0) << details;
    EXPECT_EQ(figures.signOuts, 0) << details;
    EXPECT_EQ(figures.refused, 0) << details;
}
