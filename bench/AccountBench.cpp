// The account client's hot paths: a DPoP proof, a deprecation header, one
// identity request through the whole pipeline against the same request sent
// bare, and the launch restore of an expired session.
#include "account/AuthClient.h"
#include "account/CorvaneAccountLibrary.h"
#include "account/CorvaneAccountManager.h"
#include "account/CorvaneDeprecationParser.h"
#include "account/DPoPSigner.h"
#include "account/KeychainStorage.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Clock.h"
#include "platform/QtHttpClient.h"
#include "support/BrowserStandIn.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "testkit/platform/RecordingDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrlQuery>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace mk;

namespace {

// Runs the event loop until `done` holds (30 s at most).
template <typename Predicate>
bool spinUntil(Predicate done)
{
    // The predicate is tested before any events run, so a condition that already holds returns at
    // once.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30'000)
            return false;
        // This call returns when the queue is empty instead of sleeping, so the wait is a poll;
        // the 5 ms cap makes a busy queue come back to the predicate and the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The flag is separate from the value so that a task that threw (done, no value) can be told from
// one still running (not done).
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
};

// Turns a task into plain state that the event loop can poll. The outcome is shared, so the
// coroutine still has somewhere to write if its waiter gave up after the time limit.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    // An exception ends here and leaves the value empty; the flag below is still set, so the
    // waiter stops immediately instead of sitting out the 30 seconds.
    try {
        out->value = co_await task;
    } catch (...) {
    }
    out->done = true;
}

// Blocks on a task by running the event loop under it. An empty result means that the task threw
// or that the time ran out; callers can't tell which.
template <typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    drive(std::move(task), out);
    spinUntil([&] { return out->done; });
    return out->value;
}

void BM_ProofGeneration(benchmark::State& state)
{
    MemorySecureStorage secrets;
    const auto signer = DPoPSigner::create(&secrets, Clock::system());
    const QUrl url(QStringLiteral("https://id.example/api/app-data-token?x=1"));
    const std::optional<QString> token = QStringLiteral("cas_0123456789abcdef0123456789abcdef");
    // The signer and its inputs are made once above, so the loop times the proof and not the
    // signer's setup.
    for (auto _ : state)
        benchmark::DoNotOptimize(signer->generateProof(url, QStringLiteral("POST"), token));
}
// With aggregates only, the five repetitions are reported as mean, median and spread, not as
// single runs.
BENCHMARK(BM_ProofGeneration)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DeprecationHeaderParse(benchmark::State& state)
{
    // The value repeats one key and has a comma inside a reason, so the parse covers more than
    // plain pairs. The loop passes a view, which keeps a copy of the header out of the timing.
    const QByteArray header =
        "endpoint; replacement=https://id.example/v2/app-data-token; expires=2026-09-30T12:00:00Z; "
        "reason=moved, client; min-version=2.0.0; current=2.4.1; reason=security";
    for (auto _ : state)
        benchmark::DoNotOptimize(CorvaneDeprecationParser::parse(QByteArrayView(header)));
}
BENCHMARK(BM_DeprecationHeaderParse)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The stand-in with one signed-in app on loopback.
struct SignedInApp {
    // The order matters: members are destroyed in reverse, so the manager, which is built on the
    // client, secrets and desktop above it, goes first.
    IdentityServer server;
    QtHttpClient http;
    MemorySecureStorage secrets;
    RecordingDesktop desktop;
    std::unique_ptr<CorvaneAccountManager> manager;

    SignedInApp()
    {
        IdentityAccountSettings settings;
        // Scrypt is slow on purpose; the minimal cost keeps the setup short. It is set before the
        // account is created.
        settings.passwordCost = ScryptCost::minimal();
        server.accounts().setSettings(settings);
        server.listen();
        server.accounts().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("bench password"));
        CorvaneConfig config{server.baseUrl(),
                             server.baseUrl(),
                             QStringLiteral("marrowick"),
                             QStringLiteral("marrowick"),
                             QStringLiteral("1.0"),
                             CorvaneAccountLibrary::libVersion,
                             QUrl(QStringLiteral("marrowick://auth/callback")),
                             AuthScheme::SystemBrowser,
                             std::nullopt,
                             {QStringLiteral("openid")},
                             http,
                             {},
                             QStringLiteral("bench-install")};
        manager = std::make_unique<CorvaneAccountManager>(
            config, CorvaneAccountManager::Services{secrets, desktop, Clock::system()});
        // Sign-in can't simply be awaited here: it completes only after the browser's answer is
        // handed to resume() below, so it is started first and left pending while this constructor
        // plays the browser.
        auto out = std::make_shared<Outcome<CorvaneAccount>>();
        drive(manager->signIn(std::nullopt, std::nullopt, std::nullopt), out);
        spinUntil([&] { return !desktop.openedUrls().isEmpty(); });
        testkit::BrowserStandIn browser;
        const auto answer = browser.submitSignIn(desktop.openedUrls().constLast(), QStringLiteral("bench@example.com"),
                                                 QStringLiteral("bench password"));
        manager->resume(answer.location);
        spinUntil([&] { return out->done; });
    }

    // Reads the stored entry afresh on each call, from the same secrets the manager was given. The
    // service name and key have to match the ones under which the session was saved, or the result
    // is empty.
    std::optional<StoredSession> session()
    {
        return KeychainStorage("marrowick", std::nullopt, secrets).getJSON<StoredSession>("corvane_session");
    }
};

void BM_AuthClientRequest(benchmark::State& state)
{
    SignedInApp app;
    const std::optional<StoredSession> session = app.session();
    if (!session) {
        state.SkipWithError("sign-in failed");
        return;
    }
    // The device key the session is bound to, and a budget that never runs
    // out, so every iteration reaches the server.
    const auto signer = DPoPSigner::create(&app.secrets, Clock::system());
    IdentityThrottleOptions options;
    options.maxRequestsPerMinute = 1'000'000'000;
    // The client is declared after the signer and the session because it uses a raw pointer to the
    // one and a lambda that refers to the other; both must outlive it.
    AuthClient client(app.manager->config(), signer.get(),
                      std::make_unique<IdentityThrottle>(options, CorvaneLogger{}, Clock::system()), Clock::system());
    client.currentSessionProvider = [&] { return session; };
    for (auto _ : state) {
        if (!await(client.getAppDataToken(session->cas)))
            state.SkipWithError("request failed");
    }
}

// The baseline for the pipeline figure: the same endpoint, with headers and body written by hand
// and sent straight through the HTTP client.
void BM_BareRequest(benchmark::State& state)
{
    SignedInApp app;
    const std::optional<StoredSession> session = app.session();
    const QUrl url = app.server.baseUrl().resolved(QUrl(QStringLiteral("/api/app-data-token")));
    for (auto _ : state) {
        // The request is rebuilt each round because send() takes it by move. Its proof is also
        // generated inside the loop, so this figure includes the signing.
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json"},
                           {"Accept", "application/json"},
                           {"User-Agent", "CorvaneAccount/0.9.2 (1.0)"},
                           {"Corvane-Lib-Version", "0.9.2"},
                           {"Corvane-Client-Version", "1.0"},
                           {"Authorization", "Bearer " + session->cas.toUtf8()},
                           {"DPoP", app.manager->generateDPoPProof(url, "POST", session->cas)->toLatin1()}};
        request.body = R"({"app_slug":"marrowick"})";
        const auto response = await(app.http.send(std::move(request)));
        // The first test catches a throw or a timeout, and must come before the status is read.
        if (!response || response->statusCode != 200)
            state.SkipWithError("request failed");
    }
}

void BM_RestoreExpiredSession(benchmark::State& state)
{
    SignedInApp app;
    // Opened on the same secrets and service name as session(), so what is written here replaces
    // the entry read there.
    KeychainStorage storage("marrowick", std::nullopt, app.secrets);
    for (auto _ : state) {
        // Reading, ageing and rewriting the session is preparation and stays out of the figure.
        state.PauseTiming();
        // The session is read again each round, since the refresh in the round before may have
        // replaced it; only the expiry is changed, to one second before now.
        std::optional<StoredSession> stored = app.session();
        stored->expiresAt = Clock::system().now().addSeconds(-1);
        storage.setJSON(*stored, QStringLiteral("corvane_session"));
        state.ResumeTiming();
        const auto restored = await(app.manager->restore(true));
        // The outer optional is empty after a throw or timeout and the inner value reports the
        // restore itself. An offline manager counts as a failure too, because the figure is meant
        // to include the refresh.
        if (!restored || !*restored || app.manager->isOffline())
            state.SkipWithError("restore did not refresh");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Sockets, timers and the event loop need the application object, so it exists before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The pipeline's request throttle admits 30 requests a minute; the
    // request benchmark lifts it, and the restores stay under it.
    benchmark::RegisterBenchmark("BM_AuthClientRequest", BM_AuthClientRequest)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(25)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    // The fixed count matches the pipeline benchmark's, and spares the trial runs the library
    // would otherwise make to choose one, each with a sign-in of its own.
    benchmark::RegisterBenchmark("BM_BareRequest", BM_BareRequest)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(25)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    // Five iterations in five repetitions make 25 restores. Each repetition calls the function
    // again and so starts from a newly signed-in app.
    benchmark::RegisterBenchmark("BM_RestoreExpiredSession", BM_RestoreExpiredSession)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
