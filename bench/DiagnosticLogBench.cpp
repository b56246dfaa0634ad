#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticRedaction.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The cost add() puts on the calling thread for an everyday info line; the
// file and the system log are written on the log's own thread.
void BM_DiagnosticLogAddInfo(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    mk::Settings settings;
    mk::DiagnosticLog::Services services;
    services.settings = &settings;
    mk::DiagnosticLog log(QStringLiteral("MarrowickBench"), QStringLiteral("bench"), services);
    log.bootstrap(QStringLiteral("0.0.0"), QStringLiteral("0"));
    const QString message = QStringLiteral("tasks_listener_attached count=42 for project Inbox");
    for (auto _ : state)
        log.add(mk::DiagnosticLog::Level::Info, QStringLiteral("sync"), message);
    log.flushSync(10.0);
}
BENCHMARK(BM_DiagnosticLogAddInfo);

void BM_RedactPlainLine(benchmark::State& state)
{
    const QString message = QStringLiteral("tasks_listener_attached count=42 for project Inbox");
    for (auto _ : state)
        benchmark::DoNotOptimize(mk::DiagnosticRedaction::redact(message));
}
BENCHMARK(BM_RedactPlainLine);

void BM_RedactLineWithSecrets(benchmark::State& state)
{
    const QString message =
        QStringLiteral("auth failed for bob@example.com token=abc123 Bearer eyJhbGciOi.eyJzdWIi.c2ln at /home/bob/x");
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
