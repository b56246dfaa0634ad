#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticRedaction.h"
#include "diagnostics/LoggedError.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The cost add() puts on the calling thread for one line; redaction, the
// file and the system log are done on the log's own thread. The kinds: an
// everyday info line, one with secrets to redact, one carrying an error, and
// an error line with telemetry attached (telemetry takes only redacted
// events, on the calling thread).
enum class LineKind { plain, secrets, error, errorWithTelemetry };

void BM_DiagnosticLogAdd(benchmark::State& state)
{
    const auto kind = LineKind(state.range(0));
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    mk::Settings settings;
    mk::DiagnosticLog::Services services;
    services.settings = &settings;
    services.systemLog = false;
    if (kind == LineKind::errorWithTelemetry)
        services.telemetry = [](mk::CorvaneLogLevel, const QString& event, const std::map<QString, QString>&) {
            benchmark::DoNotOptimize(event);
        };
    mk::DiagnosticLog log(QStringLiteral("MarrowickBench"), QStringLiteral("bench"), services);
    log.bootstrap(QStringLiteral("0.0.0"), QStringLiteral("0"));
    const QString plain = QStringLiteral("tasks_listener_attached count=42 for project Inbox");
    const QString secrets = QStringLiteral(
        "auth failed for bob@example.com token=abc123 Bearer eyJhbGciOi.eyJzdWIi.c2ln at /home/bob/x");
    const mk::LoggedError error{QStringLiteral("mk::docdb::Error"),
                                QStringLiteral("permission denied for bob@example.com at 10.0.0.12")};
    const QString category = QStringLiteral("sync");
    for (auto _ : state) {
        switch (kind) {
        case LineKind::plain: log.add(mk::DiagnosticLog::Level::Info, category, plain); break;
        case LineKind::secrets: log.add(mk::DiagnosticLog::Level::Info, category, secrets); break;
        case LineKind::error:
        case LineKind::errorWithTelemetry:
            log.add(mk::DiagnosticLog::Level::Error, category, QStringLiteral("task_write_failed"), error);
            break;
        }
    }
    // Outside the timed loop: the writer thread's backlog.
    log.flushSync(60.0);
}
BENCHMARK(BM_DiagnosticLogAdd)
    ->ArgName("kind")
    ->Arg(int(LineKind::plain))
    ->Arg(int(LineKind::secrets))
    ->Arg(int(LineKind::error))
    ->Arg(int(LineKind::errorWithTelemetry))
    ->Unit(benchmark::kMicrosecond);

void BM_RedactPlainLine(benchmark::State& state)
{
    const QString message = QStringLiteral("tasks_listener_attached count=42 for project Inbox");
    for (auto _ : state)
        benchmark::DoNotOptimize(mk::DiagnosticRedaction::redact(message));
}
BENCHMARK(BM_RedactPlainLine);

void BM_RedactLineWithSecrets(benchmark::State& state)
{
    const QString message = QStringLiteral(
        "auth failed for bob@example.com token=abc123 Bearer eyJhbGciOi.eyJzdWIi.c2ln at /home/bob/x");
    for (auto _ : state)
        benchmark::DoNotOptimize(mk::DiagnosticRedaction::redact(message));
}
BENCHMARK(BM_RedactLineWithSecrets);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
