#include "platform/ProcessHardening.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mk::test {
namespace {

// What a process reports of itself after the call: whether it is dumpable,
// and its core file limits.
struct Reported {
    int dumpable = -1;
    rlim_t coreSoft = 1;
    rlim_t coreHard = 1;
    bool failed = true;
};

// In a child of its own, so this test program stays as it was.
Reported reportedByAChildThatCalls()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        Reported out;
        out.failed = keepMemoryToThisProcess().has_value();
        out.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        out.coreSoft = core.rlim_cur;
        out.coreHard = core.rlim_max;
        const ssize_t written = ::write(pipeEnds[1], &out, sizeof out);
        ::_exit(written == ssize_t(sizeof out) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    Reported in;
    const ssize_t got = child > 0 ? ::read(pipeEnds[0], &in, sizeof in) : -1;
    ::close(pipeEnds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return got == ssize_t(sizeof in) ? in : Reported{};
}

TEST(ProcessHardeningTest, TheProcessWritesNoCoreFileAndIsNotDumpable)
{
    // As the system starts a process: dumpable.
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    const Reported after = reportedByAChildThatCalls();
    EXPECT_FALSE(after.failed);
    EXPECT_EQ(after.dumpable, 0);
    EXPECT_EQ(after.coreSoft, rlim_t(0));
    EXPECT_EQ(after.coreHard, rlim_t(0));
}

} // namespace
} // namespace mk::test
