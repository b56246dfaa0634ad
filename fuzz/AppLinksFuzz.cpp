// The "marrowick:" links another program can hand the app, one a line, routed
// as the app routes them and resumed against a browser sign-in in progress.
// "@S" in a line stands for the pending flow's state, so the fuzzer reaches
// the state-bearing redirects too. Each line is resumed twice: a flow ends
// once, only on the exact redirect with exactly its state, and a repeated
// redirect finds nothing waiting.
#include "account/OAuthDriver.h"
#include "app/AuthReturnLink.h"
#include "testkit/platform/FakeHttpClient.h"
#include "testkit/platform/RecordingDesktop.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const QUrl kAuthority(QStringLiteral("https://id.test"));
const QUrl kRedirect(QStringLiteral("marrowick://auth/callback"));

struct Harness {
    mk::FakeHttpClient http;
    mk::RecordingDesktop desktop;
    std::unique_ptr<mk::OAuthDriver> driver;
    std::optional<QCoro::Task<mk::OAuthAuthorizationResult>> flow;
    QString state;

    Harness()
    {
        http.setHandler([](const mk::HttpRequest&) {
            return mk::HttpResponse::reply(
                200, R"({"issuer":"https://id.test","authorization_endpoint":"https://id.test/authorize",)"
                     R"("code_challenge_methods_supported":["S256"]})");
        });
        mk::CorvaneConfig config{kAuthority,
                                 kAuthority,
                                 QStringLiteral("marrowick"),
                                 QStringLiteral("marrowick"),
                                 QStringLiteral("1.0.0"),
                                 QStringLiteral("1.0.0"),
                                 kRedirect,
                                 mk::AuthScheme::SystemBrowser,
                                 std::nullopt,
                                 {QStringLiteral("openid")},
                                 http,
                                 {},
                                 std::nullopt};
        driver = std::make_unique<mk::OAuthDriver>(std::move(config), desktop);
    }

    // A fresh browser sign-in, waiting for its redirect.
    void start()
    {
        http.clearRequests();
        const qsizetype before = desktop.openedUrls().size();
        flow.emplace(driver->authorizeViaSystemBrowser(std::nullopt));
        while (desktop.openedUrls().size() == before)
            QCoreApplication::processEvents();
        state = QUrlQuery(desktop.openedUrls().constLast()).queryItemValue(QStringLiteral("state"));
        if (!driver->hasSessionInFlight() || state.isEmpty())
            abort();
    }

    // Lets the ended flow's waiter hear of its outcome.
    void settle()
    {
        while (!flow->isReady())
            QCoreApplication::processEvents();
        flow.reset();
    }
};

Harness& harness()
{
    static int argc = 1;
    static char name[] = "fuzz_app_links";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness h;
    return h;
}

bool carriesExactlyTheState(const QUrl& url, const QString& state)
{
    const QStringList values = QUrlQuery(url).allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    return values.size() == 1 && values.first() == state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    if (!h.driver->hasSessionInFlight())
        h.start();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString link = line;
        link.replace(QLatin1String("@S"), h.state);
        const std::optional<QUrl> routed = mk::authReturnLink(link);
        if (!routed)
            continue;
        if (!routed->scheme().startsWith(QLatin1String("marrowick")) || routed->host().isEmpty())
            abort();
        const QString state = h.state;
        if (h.driver->resume(*routed)) {
            if (h.driver->hasSessionInFlight() || !carriesExactlyTheState(*routed, state) ||
                routed->host() != kRedirect.host() || routed->path() != kRedirect.path())
                abort();
            if (h.driver->resume(*routed))
                abort();
            h.settle();
            h.start();
        } else if (!h.driver->hasSessionInFlight() || h.state != state) {
            abort();
        }
    }
    return 0;
}
