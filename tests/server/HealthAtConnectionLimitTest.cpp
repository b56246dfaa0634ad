// A database at its connection limit still serves the process that holds
// its connections, and the health check says so: a load balancer
// following it keeps sending clients to a process that serves them.
#include "ServerFixture.h"

#include "cloud/postgres/PgConnection.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

class HealthAtConnectionLimitTest : public ServerFixture {
protected:
    int health()
    {
        QNetworkAccessManager manager;
        QUrl url = m_server->baseUrl();
        url.setPath(QStringLiteral("/v1/health"));
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
};

} // namespace

TEST_F(HealthAtConnectionLimitTest, AProcessServingAtTheDatabasesConnectionLimitIsHealthy)
{
    QString why;
    auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    // The server connects as a role the database's limit holds (it holds
    // no superuser), as a service's role is.
    const QString name = QRegularExpression(QStringLiteral("dbname=(\\S+)")).match(database).captured(1);
    const QString role = name + QStringLiteral("_server");
    constexpr int kLimit = 8;
    {
        auto admin = mk::pg::Connection::open(database, &why);
        ASSERT_TRUE(admin) << why.toStdString();
        for (const QString& sql : {QStringLiteral("CREATE ROLE %1 LOGIN").arg(role),
                                   QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(name, role),
                                   QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(name).arg(kLimit)})
            ASSERT_TRUE(admin->exec(sql.toUtf8().constData())) << sql.toStdString();
    }
    const QString asRole = database + QStringLiteral(" user=") + role;
    startServer(asRole);
    auto client = connectAs("alice");
    ASSERT_TRUE(client->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}));

    // Others take every connection the database has left, before the first
    // health check comes.
    std::vector<std::shared_ptr<mk::pg::Connection>> others;
    while (auto other = mk::pg::Connection::open(asRole, &why)) {
        others.push_back(std::move(other));
        ASSERT_LE(int(others.size()), kLimit) << "the database's limit does not hold";
    }
    ASSERT_TRUE(why.contains(QLatin1String("too many connections"))) << why.toStdString();

    // The process goes on serving, and its health check says so each time.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto written = client->call(
            {{"op", "commit"}, {"writes", json::array({setWrite(QStringLiteral("mk_users/alice/t/%1").arg(i), {})})}});
        EXPECT_TRUE(written && written->value("ok", false)) << (written ? written->dump() : "no answer");
        EXPECT_EQ(health(), 200);
    }
    auto again = connectAs("bob");
    EXPECT_TRUE(again->call({{"op", "get"}, {"path", "mk_users/bob/t/1"}}));
    EXPECT_EQ(health(), 200);
    m_heard += QString::fromUtf8(m_server->process().readAll());
    EXPECT_FALSE(m_heard.contains(QLatin1String("does not answer"))) << m_heard.toStdString();
}
