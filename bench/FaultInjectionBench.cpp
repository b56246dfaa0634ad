// The long fault-injection run: apps write through faulty relays to two
// marrowick-server processes on a throwaway PostgreSQL cluster while at
// least a thousand faults are injected, their queue files copied back,
// restored from older copies, opened on a full disk, shared by a second app
// and copied to new apps; prints what was injected and what the server ended
// with. Usage: bench_fault_injection [faults] [seed]
#include "testkit/server/FaultInjectionRun.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mk::server::testkit::FaultRunOptions options;
    options.serverProgram = QStringLiteral(MK_SERVER_PROGRAM);
    options.faults = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    options.seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 1;
    options.drainTimeoutMs = 300'000;
    const auto f = mk::server::testkit::runFaultInjection(options);
    std::printf("faults injected     %d (cuts %d, lost answers %d, refused once %d, server kills %d, "
                "PostgreSQL restarts %d, restarts with the queue copied back %d, older copies put back %d, "
                "full-disk opens %d, queues out of reach at start %d, second apps on a profile %d, "
                "profiles copied to a new app %d)\n",
                f.faults, f.cuts, f.lostAnswers, f.refusedOnce, f.serverKills, f.databaseRestarts, f.restartsCopiedBack,
                f.olderCopiesPutBack, f.fullDiskOpens, f.queuesOutOfReach, f.secondApps, f.profileCopies);
    std::printf(
        "writes made         %lld\nwrites acknowledged %lld\ncarried to a restart %lld\nlost                %lld\n"
        "duplicated          %lld\nreordered           %lld\nsign-outs           %lld\n"
        "refused otherwise   %lld\nwall time           %.1f s\n",
        f.writesMade, f.writesAcknowledged, f.carriedOver, f.lost, f.duplicated, f.reordered, f.signOuts, f.refused,
        double(f.elapsedMs) / 1000.0);
    for (const QString& line : f.details.mid(0, 30))
        std::printf("  %s\n", qPrintable(line));
    if (!f.failure.isEmpty()) {
        std::printf("run failed: %s\n", qPrintable(f.failure));
        return 2;
    }
    return f.lost || f.duplicated || f.reordered || f.signOuts ? 1 : 0;
}
