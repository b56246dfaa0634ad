// The sign-in page's database work runs apart from the thread that takes
// connections: a page kept waiting by the database holds up no one else.
#include "ServerFixture.h"
#include "cloud/postgres/PgConnection.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using mk::server::test::ServerFixture;

namespace {

class SignInPageThreadTest : public ServerFixture {};

} // namespace

TEST_F(SignInPageThreadTest, OthersAreAnsweredWhileASignInPageWaitsForTheDatabase)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    startServer(database);

    // A page files its form; with the forms' table locked it waits there
    // until the lock goes.
    auto locker = mk::pg::Connection::open(database, &why);
    ASSERT_TRUE(locker) << why.toStdString();
    ASSERT_TRUE(locker->exec("BEGIN"));
    ASSERT_TRUE(locker->exec("LOCK TABLE mk_id_forms IN ACCESS EXCLUSIVE MODE"));
    QNetworkAccessManager manager;
    const auto urlOf = [&](const QString& path, const QUrlQuery& query = {}) {
        QUrl url = m_server->baseUrl();
        url.setPath(path);
        url.setQuery(query);
        return url;
    };
    const QUrlQuery query = authorizeQuery(QString(43, QChar('a')));
    QNetworkReply* page = manager.get(QNetworkRequest(urlOf("/authorize", query)));
    // Sent and taken in before the others ask.
    QTest::qWait(500);
    ASSERT_FALSE(page->isFinished()) << "the page did not wait for the lock";

    // A request that needs no database, and one that needs another table.
    QNetworkReply* key = manager.get(QNetworkRequest(urlOf("/v1/auth/publicKey")));
    QNetworkRequest refreshRequest(urlOf("/v1/auth/refresh"));
    refreshRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* refresh = manager.post(refreshRequest, QByteArrayLiteral(R"({"refreshToken": "not a token"})"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return key->isFinished() && refresh->isFinished(); }, 5'000))
        << "the others waited for a stranger's sign-in page";
    EXPECT_FALSE(page->isFinished());

    ASSERT_TRUE(locker->exec("ROLLBACK"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->isFinished() && key->isFinished() && refresh->isFinished(); }, 10'000));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(key->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(refresh->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    for (QNetworkReply* reply : {page, key, refresh})
        reply->deleteLater();
}
