// Another user of the machine reaches the identity stand-in's port too; only
// the address the app hands out, with its access key, gets any work done.
#include "IdentityAccountsFixture.h"
#include "cloud/identity/AccountStore.h"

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

} // namespace
} // namespace mk::test
