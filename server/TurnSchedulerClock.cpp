/*
 * Reads four running totals for the calling thread from the kernel; only the difference between
 * two readings taken on the same thread tells what a piece of work cost.
 */
#include "server/TurnSchedulerClock.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace mk::server {

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long threadWaits()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// 0 where the kernel does not say.
qint64 threadRunDelayNs()
{
    // Opened once per thread and kept, since thread-self names the thread that opens it; pread at
    // offset 0 then rereads it from the start each time.
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return qint64(waiting);
}

} // namespace

ThreadSpent ThreadTurnSchedulerClock::spent()
{
    return ThreadSpent{clockNs(CLOCK_MONOTONIC), clockNs(CLOCK_THREAD_CPUTIME_ID), threadWaits(), threadRunDelayNs()};
}

} // namespace mk::server
