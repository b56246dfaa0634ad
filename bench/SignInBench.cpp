// The sign-in subsystem's paths a user waits on: a launch with a stored
// session until the hosted database is signed in, a sign-out, a tap on
// "Continue with email" until signed in (the browser scripted, passwords at
// production cost), and the screen's repaint after a phase change.
#include "session/SessionWorld.h"
#include "ui/signin/CorvaneSignInScreen.h"
#include "ui/signin/MacSignInScreen.h"
#include "ui/signin/SignInScreenModel.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace mk;
using namespace mk::test;

namespace {

// Leaves a stored session behind. The AppRun ends with this function, while backend and disk
// belong to the caller, so a later AppRun on the same pair can restore from them.
void signedInOnce(Backend& backend, AppRun::Disk& disk)
{
    AppRun first(backend, disk);
    if (!first.signIn())
        qFatal("the first sign-in failed");
}

// Each round is a new launch over the same backend and disk. Building the AppRun is timed along
// with the restore.
void BM_ColdStartRestore(benchmark::State& state)
{
    Backend backend;
    AppRun::Disk disk;
    signedInOnce(backend, disk);
    for (auto _ : state) {
        AppRun app(backend, disk);
        const bool restored = await(app.session->restoreOnLaunch());
        if (!restored || !app.waitSignedIn() || !app.identity->effectiveDataUid())
            state.SkipWithError("restore did not sign in");
        state.PauseTiming();
        app.authService.reset();
        state.ResumeTiming();
    }
}

// Each round signs in afresh with the clock stopped, so the timed part is the sign-out and the
// check that it took effect.
void BM_SignOut(benchmark::State& state)
{
    Backend backend;
    AppRun::Disk disk;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<AppRun>(backend, disk);
        if (!app->signIn() || !app->waitSignedIn())
            state.SkipWithError("sign-in failed");
        state.ResumeTiming();
        await(app->session->signOut());
        if (app->authService->authState().isSignedIn())
            state.SkipWithError("still signed in");
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}

void BM_TapToSignedIn(benchmark::State& state)
{
    // Hashing cost is part of what the user waits for here, so this backend alone is given the
    // production setting.
    Backend backend(ScryptCost::production());
    AppRun::Disk disk;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<AppRun>(backend, disk);
        SignInScreenModel model(*app->session, {[](auto&&...) {}, [](auto&&...) {}});
        state.ResumeTiming();
        // Started without waiting, because the browser step below has to run while the tap is
        // still in progress. Only then is the tap waited for.
        Started<Done> tap(finished(model.handle(OAuthProviderHint::Email)));
        if (!app->completeBrowser())
            state.SkipWithError("the browser did not get back");
        tap.wait();
        if (!app->waitSignedIn())
            state.SkipWithError("not signed in");
        state.PauseTiming();
        // The disk is shared between rounds, so signing out keeps the next one from starting with
        // a session.
        await(app->session->signOut());
        app.reset();
        state.ResumeTiming();
    }
}

void BM_PhaseChangeRepaint(benchmark::State& state)
{
    Backend backend;
    AppRun::Disk disk;
    AppRun app(backend, disk);
    MacSignInScreen screen(*app.session, QIcon(), {[](auto&&...) {}, [](auto&&...) {}});
    screen.resize(720, 820);
    screen.show();
    // Qt does not paint a widget that isn't visible, so without this check the loop could time
    // repaints that do nothing.
    if (!QTest::qWaitForWindowExposed(&screen)) {
        state.SkipWithError("the sign-in screen was never exposed");
        return;
    }
    bool busy = false;
    for (auto _ : state) {
        // Alternates busy and ready, starting with busy, so every round is a real change of phase.
        busy = !busy;
        screen.screen()->setPhase(busy ? SignInPhase::busy() : SignInPhase::ready());
        // Unlike update(), repaint() paints before it returns, which keeps the cost inside the
        // round.
        screen.repaint();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Fixed iterations stop the library from choosing its own count: 10 launches in each of 5
    // repetitions, 50 in all.
    benchmark::RegisterBenchmark("BM_ColdStartRestore", BM_ColdStartRestore)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_SignOut", BM_SignOut)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_TapToSignedIn", BM_TapToSignedIn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    // No fixed count here, so the library runs as many repaints as it needs for a steady figure.
    benchmark::RegisterBenchmark("BM_PhaseChangeRepaint", BM_PhaseChangeRepaint)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
