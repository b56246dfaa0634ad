// The identity stand-in's hot paths: checking a DPoP proof, and a whole
// browser-less sign-in (page, form at the production password cost,
// redirect, code exchange) over loopback.
#include "cloud/identity/DPoPProofCheck.h"
#include "cloud/identity/DPoPReplayCache.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Crypto.h"
#include "platform/QtHttpClient.h"
#include "support/BrowserStandIn.h"
#include "support/DPoPProofMaker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrlQuery>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace mk;

// Two benchmarks run one after the other in this process, under the one Qt application object that
// main makes first. The proof benchmark prepares all its input before the timed loop, which then
// only checks each proof and admits it to a replay cache. The sign-in benchmark starts a server on
// loopback and plays both browser and app against it, a fresh verifier tying the page request to
// the code exchange. A refused proof or failed exchange marks the run as an error.
constexpr int proofCount = 4000;

// One fresh proof per iteration (a proof is good once), checked and admitted
// as the server does for every bearer request.
void BM_StandInProofCheck(benchmark::State& state)
{
    testkit::DPoPProofMaker maker;
    const QUrl target(QStringLiteral("http://127.0.0.1:41234/api/app-data-token"));
    const QString token = QStringLiteral("cas_") + QString(43, QLatin1Char('a'));
    const qint64 now = 1'767'225'600;
    std::vector<QByteArray> proofs;
    proofs.reserve(proofCount);
    // Signing happens here, outside the timed loop, so only the checking is measured.
    for (int i = 0; i < proofCount; ++i)
        proofs.push_back(maker.make("POST", target, token, now));
    DPoPReplayCache seen;
    std::size_t next = 0;
    for (auto _ : state) {
        // With 4,000 iterations the index runs from 0 to 3999 and no proof repeats; one more
        // iteration would wrap to proof 0, which the cache has already seen.
        const auto checked = DPoPProofCheck::check(proofs[next++ % proofs.size()], {"POST", target, token, now});
        const auto* proof = std::get_if<DPoPProof>(&checked);
        // The cache is asked only when the check yielded a proof.
        if (!proof || !seen.admit(proof->jti, proof->issuedAt + DPoPProofCheck::maxAgeSeconds, now))
            state.SkipWithError("a good proof was refused");
        benchmark::DoNotOptimize(proof);
    }
}
// The iteration count is pinned to the number of proofs, since a count chosen by the library could
// run past them.
BENCHMARK(BM_StandInProofCheck)
    ->Iterations(proofCount)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Makes the asynchronous client blocking by turning a local event loop until the answer arrives.
// The callback must come after exec has begun, as an earlier quit would be lost; its references
// stay valid because this function waits for it.
HttpResponse send(QtHttpClient& http, HttpRequest request)
{
    QEventLoop loop;
    HttpResponse answer;
    http.start(std::move(request), [&](HttpResponse r) {
        answer = std::move(r);
        loop.quit();
    });
    loop.exec();
    return answer;
}

void BM_BrowserlessSignIn(benchmark::State& state)
{
    IdentityServer server;
    // The production password cost is the default.
    const QString email = QStringLiteral("bench@example.com");
    const QString password = QStringLiteral("a long enough password");
    if (!server.listen() || !server.accounts().createAccount(email, password)) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    testkit::BrowserStandIn browser;
    QtHttpClient http;
    for (auto _ : state) {
        const QString verifier = QString::fromLatin1(Crypto::base64UrlEncode(*Crypto::randomBytes(32)));
        // The hash is taken over the verifier's encoded text, not over the 32 raw bytes, as S256
        // demands.
        const QString challenge = QString::fromLatin1(Crypto::base64UrlEncode(Crypto::sha256(verifier.toLatin1())));
        QUrl authorize = server.baseUrl().resolved(QUrl(QStringLiteral("/authorize")));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("marrowick"));
        query.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("marrowick://auth/callback"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("bench-state"));
        query.addQueryItem(QStringLiteral("code_challenge"), challenge);
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        authorize.setQuery(query);

        const auto redirect = browser.submitSignIn(authorize, email, password);
        // The redirect is not followed: the code is read straight from its query. A missing code
        // comes out empty and shows up only at the status check below.
        const QString code = QUrlQuery(redirect.location).queryItemValue(QStringLiteral("code"));
        HttpRequest exchange;
        exchange.method = "POST";
        exchange.url = server.baseUrl().resolved(QUrl(IdentityAccounts::exchangePath));
        exchange.headers = {{"Content-Type", "application/json"}};
        exchange.body = QByteArray::fromStdString(nlohmann::json{
            {"app_slug", "marrowick"},
            {"code", code.toStdString()},
            {"code_verifier", verifier.toStdString()},
            {"redirect_uri", "marrowick://auth/callback"},
            {"client_version", "1.0"}}.dump());
        if (send(http, exchange).statusCode != 200)
            state.SkipWithError("the sign-in failed");
    }
}
BENCHMARK(BM_BrowserlessSignIn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever remains is reported as unrecognized
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
