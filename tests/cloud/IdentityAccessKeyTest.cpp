// Another user of the machine reaches the identity stand-in's port too; only
// the address the app hands out, with its access key, gets any work done.
#include "IdentityAccountsFixture.h"
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/AccountStore.h"
#include "support/BrowserStandIn.h"

#include <QTemporaryDir>

namespace mk::test {
namespace {

class IdentityAccessKeyTest : public IdentityAccountsTest {
public:
    void SetUp() override
    {
        ASSERT_TRUE(storeDir.isValid());
        startServer(storeDir.path());
    }

    // The server's address with its path swapped for `path`: what a caller
    // who knows only the port can build.
    QUrl without(const QString& path) const
    {
        QUrl u = server->baseUrl();
        u.setPath(path);
        return u;
    }

    QTemporaryDir storeDir;
};

TEST_F(IdentityAccessKeyTest, AFormPostWithoutTheKeyMakesNoAccountAndCostsNoHash)
{
    const Pkce pkce = newPkce();
    // A real page, so the form and its id are good; only the key is missing.
    const auto page = browser.get(authorizeUrl(pkce));
    ASSERT_EQ(page.status, 200);
    const QString key = server->baseUrl().path().mid(1);
    QString wrongKey = key;
    wrongKey[3] = wrongKey[3] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    QUrl inQuery = without(IdentityAccounts::authorizePath);
    inQuery.setQuery(authorizeUrl(pkce).query() + QStringLiteral("&key=") + key);
    const QList<std::pair<const char*, QUrl>> targets{
        {"no key", without(IdentityAccounts::authorizePath)},
        {"a wrong key", without(QLatin1Char('/') + wrongKey + IdentityAccounts::authorizePath)},
        {"the key in the query", inQuery},
    };
    for (const auto& [name, target] : targets) {
        const auto answer = browser.postForm(target,
                                             {{QStringLiteral("form_id"), testkit::BrowserStandIn::formId(page.body)},
                                              {QStringLiteral("email"), email},
                                              {QStringLiteral("password"), password},
                                              {QStringLiteral("action"), QStringLiteral("create_account")}});
        EXPECT_EQ(answer.status, 404) << name;
        EXPECT_FALSE(answer.body.contains("form_id")) << name << ": no page either";
    }
    // No account row; and none was hashed, or the same post with the key
    // would now find the address taken or the form spent.
    const auto before = server->accounts().store().accountByEmail(IdentityAccounts::normaliseEmail(email));
    ASSERT_TRUE(before.ok());
    EXPECT_FALSE(before->has_value());
    const auto created = browser.submitPage(authorizeUrl(pkce), page.body, email, password,
                                            QStringLiteral("create_account"));
    EXPECT_EQ(created.status, 200) << created.body.toStdString();
    const auto after = server->accounts().store().accountByEmail(IdentityAccounts::normaliseEmail(email));
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(after->has_value());
}

// What a browser is handed is good once and for a minute: it leads that
// browser, by a cookie of its own, to the sign-in page, and nowhere else.
// Read off the browser's command line afterwards, or too late, it opens
// nothing; a browser without the cookie gets nothing either.
TEST_F(IdentityAccessKeyTest, ABrowserEntryIsGoodOnceForAMinuteAndOnlyForTheSignInPages)
{
    qint64 steadyMs = 1'000'000;
    server->httpServer().setSteadyClock([&steadyMs] { return steadyMs; });
    const Pkce pkce = newPkce();
    const QUrl keyed = authorizeUrl(pkce);
    const QString key = server->baseUrl().path().mid(1);

    const QUrl entry = server->browserEntryFor(keyed);
    EXPECT_FALSE(entry.toString(QUrl::FullyEncoded).contains(key));
    EXPECT_EQ(entry.host(), keyed.host());
    EXPECT_EQ(entry.port(), keyed.port());

    testkit::BrowserStandIn owner;
    const auto entered = owner.get(entry);
    ASSERT_EQ(entered.status, 303);
    EXPECT_TRUE(entered.headers.value("set-cookie").contains("HttpOnly"));
    EXPECT_TRUE(entered.headers.value("set-cookie").contains("SameSite=Strict"));
    const QUrl page = entry.resolved(entered.location);
    EXPECT_FALSE(page.toString(QUrl::FullyEncoded).contains(key));
    EXPECT_EQ(page.path(), IdentityAccounts::authorizePath);
    // The browser that came in signs in with it, form and all.
    const auto signedIn = owner.submitSignIn(page, email, password, QStringLiteral("create_account"));
    EXPECT_EQ(signedIn.location.scheme(), "marrowick") << signedIn.body.toStdString();

    // Another process that read the entry: used once, it is gone.
    testkit::BrowserStandIn stranger;
    EXPECT_EQ(stranger.get(entry).status, 404);
    EXPECT_EQ(stranger.get(page).status, 404) << "no cookie, no page";
    // The cookie opens the sign-in pages only, not the app's own routes.
    EXPECT_EQ(owner.get(without(IdentityAccounts::discoveryPath)).status, 404);

    // One not used within its minute is gone as well, even at its first use.
    const QUrl late = server->browserEntryFor(authorizeUrl(newPkce()));
    steadyMs += LocalHttpServer::kBrowserEntryMs + 1;
    EXPECT_EQ(testkit::BrowserStandIn().get(late).status, 404);
    const QUrl inTime = server->browserEntryFor(authorizeUrl(newPkce()));
    steadyMs += LocalHttpServer::kBrowserEntryMs - 1;
    EXPECT_EQ(testkit::BrowserStandIn().get(inTime).status, 303);
    // Made-up entries lead nowhere.
    EXPECT_EQ(testkit::BrowserStandIn().get(without(QStringLiteral("/enter/") + QString(64, QLatin1Char('0')))).status,
              404);
}

TEST_F(IdentityAccessKeyTest, EveryRouteIsRefusedWithoutTheKey)
{
    for (const IdentityRoute& route : IdentityServer::routes()) {
        const QString path = route.underPrefix ? route.path + QStringLiteral("marrowick") : route.path;
        const auto got = browser.get(without(path));
        EXPECT_EQ(got.status, 404) << path.toStdString();
    }
    EXPECT_EQ(browser.get(url(QStringLiteral("/health"))).status, 200);
}

TEST_F(IdentityAccessKeyTest, EachListenDrawsANewKeyAndTheDiscoveryCarriesIt)
{
    const QUrl first = server->baseUrl();
    // 32 random bytes, in hex.
    EXPECT_EQ(first.path().size(), 1 + 64);
    IdentityServer other;
    ASSERT_TRUE(other.listen());
    EXPECT_NE(other.baseUrl().path(), first.path());

    const auto discovery = browser.get(url(IdentityAccounts::discoveryPath));
    ASSERT_EQ(discovery.status, 200);
    const auto json = nlohmann::json::parse(discovery.body.toStdString());
    EXPECT_EQ(QString::fromStdString(json["issuer"]), first.toString());
    EXPECT_EQ(QString::fromStdString(json["authorization_endpoint"]),
              first.toString() + IdentityAccounts::authorizePath);
}

// The sign-in pages keep their address from one start to the next while the
// port is free, so a browser's permission for it holds; a port another
// program holds is never shared, and the key is new each time all the same.
TEST_F(IdentityAccessKeyTest, ARestartTakesThePreferredPortOnlyWhileItIsFree)
{
    const quint16 preferred = server->port();
    const QString firstKey = server->baseUrl().path();
    server.reset();

    IdentityServer again;
    ASSERT_TRUE(again.listenPreferring(preferred));
    EXPECT_EQ(again.port(), preferred);
    EXPECT_NE(again.baseUrl().path(), firstKey);

    // Held meanwhile by someone else: a fresh port, the holder undisturbed.
    IdentityServer other;
    ASSERT_TRUE(other.listenPreferring(preferred));
    EXPECT_NE(other.port(), preferred);
    EXPECT_NE(other.port(), 0);
    EXPECT_EQ(again.port(), preferred);

    IdentityServer fresh;
    ASSERT_TRUE(fresh.listenPreferring(0));
    EXPECT_NE(fresh.port(), 0);
}

} // namespace
} // namespace mk::test
