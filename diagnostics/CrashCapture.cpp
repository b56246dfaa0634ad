#include "diagnostics/CrashCapture.h"

#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "diagnostics/SerialQueue.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace mk {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP};
constexpr int kMaxFrames = 64;

std::atomic<bool> g_installed{false};
// Always open; the log keeps it pointing at the current day file.
int g_crashFd = -1;
// strsignal() is not safe in a handler; its texts are copied at install.
char g_descriptions[NSIG][64];
alignas(16) char g_altStack[64 * 1024];

// Builds a line in a fixed buffer: no allocation, no locks.
struct SignalSafeLine {
    char buf[512];
    size_t len = 0;

    void put(const char* s)
    {
        while (*s && len < sizeof buf)
            buf[len++] = *s++;
    }
    void putNumber(long long v, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v)
                                        : static_cast<unsigned long long>(v);
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u && n < 24);
        while (n < width && n < 24)
            digits[n++] = '0';
        if (negative && len < sizeof buf)
            buf[len++] = '-';
        while (n > 0 && len < sizeof buf)
            buf[len++] = digits[--n];
    }
    // The log's timestamp form, from the civil-date arithmetic alone.
    void putTimestamp()
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        const long long days = ts.tv_sec / 86'400;
        const long long secs = ts.tv_sec % 86'400;
        const long long z = days + 719'468;
        const long long era = (z >= 0 ? z : z - 146'096) / 146'097;
        const long long doe = z - era * 146'097;
        const long long yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long day = doy - (153 * mp + 2) / 5 + 1;
        const long long month = mp < 10 ? mp + 3 : mp - 9;
        const long long year = yoe + era * 400 + (month <= 2);
        putNumber(year, 4);
        put("-");
        putNumber(month, 2);
        put("-");
        putNumber(day, 2);
        put("T");
        putNumber(secs / 3600, 2);
        put(":");
        putNumber(secs / 60 % 60, 2);
        put(":");
        putNumber(secs % 60, 2);
        put(".");
        putNumber(ts.tv_nsec / 1'000'000, 3);
        put("Z");
    }
    void writeTo(int fd) const
    {
        size_t done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd, buf + done, len - done);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
};

void onFatalSignal(int sig)
{
    const int savedErrno = errno;
    // Lines logged just before are handed to the writer thread in batches;
    // give it the moment it needs to put them in the file first.
    const timespec pause{0, long(SerialQueue::kLazyDelay.count() + 100) * 1'000'000L};
    nanosleep(&pause, nullptr);

    SignalSafeLine line;
    line.putTimestamp();
    line.put(" ERR t");
    line.putNumber(::gettid());
    line.put(" CrashCapture: fatal signal ");
    line.putNumber(sig);
    line.put(" (");
    line.put(sig > 0 && sig < NSIG ? g_descriptions[sig] : "");
    line.put(")\n");
    line.writeTo(g_crashFd);

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        (void)!::write(g_crashFd, "  ", 2);
        backtrace_symbols_fd(&frames[i], 1, g_crashFd);
    }
    ::fsync(g_crashFd);

    // SA_RESETHAND has put the default action back; the raised signal is
    // delivered when the handler returns and ends the process.
    errno = savedErrno;
    raise(sig);
}

QStringList currentFrames()
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    QStringList out;
    if (char** symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i)
            out << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
    }
    return out;
}

[[noreturn]] void onTerminate()
{
    QString name = QStringLiteral("std::terminate");
    QString reason;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            name = demangledTypeName(typeid(e).name());
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            if (const std::type_info* type = abi::__cxa_current_exception_type())
                name = demangledTypeName(type->name());
        }
    }
    if (reason.isEmpty())
        reason = QStringLiteral("<no reason>");
    DiagnosticLog& log = DiagnosticLog::shared();
    log.add(DiagnosticLog::Level::Error, QStringLiteral("CrashCapture"),
            CrashCapture::uncaughtExceptionMessage(name, reason, currentFrames()));
    log.flushSync(1.0);
    std::abort();
}

void installSignalHandler(int sig)
{
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

} // namespace

QString CrashCapture::uncaughtExceptionMessage(const QString& name, const QString& reason, const QStringList& frames)
{
    return QStringLiteral("uncaught exception name=") + name + QStringLiteral(" reason=") + reason +
           QStringLiteral("\n  ") + frames.join(QStringLiteral("\n  "));
}

void CrashCapture::install()
{
    if (g_installed.exchange(true))
        return;

    // The handler writes to today's day file from the start, not only once
    // the log has opened it, so a crash during start-up is not lost. Failing
    // that, standard error, which the desktop session hands to the system
    // journal.
    DiagnosticLog& log = DiagnosticLog::shared();
    g_crashFd = log.openCrashDescriptor();
    if (g_crashFd < 0)
        g_crashFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (g_crashFd < 0)
        g_crashFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    log.setCrashDescriptor(g_crashFd);

    for (int sig : kSignals) {
        std::strncpy(g_descriptions[sig], strsignal(sig), sizeof g_descriptions[sig] - 1);
        g_descriptions[sig][sizeof g_descriptions[sig] - 1] = '\0';
    }
    // The first backtrace() loads the unwinder; do it now, not in a handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    // A stack overflow leaves no stack for the handler; this thread gets a
    // spare one.
    stack_t altStack{};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = sizeof g_altStack;
    sigaltstack(&altStack, nullptr);

    std::set_terminate(onTerminate);
    for (int sig : kSignals)
        installSignalHandler(sig);
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace mk
