// One client's load is not everyone's wait: a connection flooding costly
// queries, or password guesses from several addresses, leave another
// client's requests answered promptly, and guesses sent all at once are
// limited as if they came one after another.
#include "ServerFixture.h"
#include "cloud/postgres/PgConnection.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include "support/BrowserStandIn.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>

using mk::server::test::ServerFixture;
using nlohmann::json;

namespace {

// A browser's sign-in form on a connection of its own, from a chosen
// loopback address: it fetches the page, then posts a guess when told and
// keeps the answer.
class Guesser {
public:
    Guesser(const QHostAddress& from, const QUrl& base) : m_base(base)
    {
        m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
    }

    // Sends for the page, whose form carries `state`, without waiting for it.
    bool askForPage(const QString& state = QStringLiteral("s1"))
    {
        if (!m_socket.waitForConnected(5000))
            return false;
        QUrlQuery query;
        for (const auto& [name, value] :
             QList<QPair<QString, QString>>{{"response_type", "code"},
                                            {"client_id", "marrowick"},
                                            {"redirect_uri", "marrowick%3A%2F%2Fauth%2Fcallback"},
                                            {"state", state},
                                            {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
                                            {"code_challenge_method", "S256"}})
            query.addQueryItem(name, value);
        m_socket.write("GET /authorize?" + query.toString(QUrl::FullyEncoded).toLatin1() +
                       " HTTP/1.1\r\nHost: x\r\n\r\n");
        return m_socket.waitForBytesWritten(5000) || m_socket.bytesToWrite() == 0;
    }

    // The page, read whole; its form id.
    bool openPage()
    {
        if (!askForPage())
            return false;
        if (!QTest::qWaitFor([this] { return answered(); }, 10'000))
            return false;
        m_formId = mk::testkit::BrowserStandIn::formId(body());
        m_in.clear();
        return !m_formId.isEmpty();
    }

    void guess(const QString& email)
    {
        QUrlQuery form;
        form.addQueryItem("form_id", m_formId);
        form.addQueryItem("email", QString::fromLatin1(QUrl::toPercentEncoding(email)));
        form.addQueryItem("password", "not-the-password");
        form.addQueryItem("action", "sign_in");
        const QByteArray payload = form.toString(QUrl::FullyEncoded).toLatin1();
        m_socket.write("POST /authorize HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: " +
                       QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    }

    void leave() { m_socket.abort(); }

    bool answered() const
    {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qsizetype at = m_in.toLower().indexOf("content-length:");
        if (at < 0 || at > end)
            return true;
        const qsizetype lineEnd = m_in.indexOf("\r\n", at);
        return m_in.size() - (end + 4) >= m_in.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
    }
    QByteArray head() const { return m_in.left(m_in.indexOf("\r\n\r\n")); }
    QByteArray body() const { return m_in.mid(m_in.indexOf("\r\n\r\n") + 4); }
    bool letGo() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    QUrl m_base;
    QTcpSocket m_socket;
    QByteArray m_in;
    QString m_formId;
};

class ServerFairnessTest : public ServerFixture {
protected:
    // How long each of `count` gets by another client takes, one after
    // another, while `busy` holds.
    std::vector<qint64> timedGets(mk::server::testkit::WireClient& client, int count, const std::function<bool()>& busy)
    {
        std::vector<qint64> waits;
        for (int i = 0; i < count && busy(); ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto answer = client.call({{"op", "get"}, {"path", "mk_users/carol/t/1"}}, 60'000);
            EXPECT_TRUE(answer && answer->value("ok", false));
            waits.push_back(timer.elapsed());
        }
        return waits;
    }

    // Bob's 2,000 documents, which a query by anyone else reads and decodes
    // whole before it is refused; how long one such query takes alone.
    qint64 fillCostlyCollection(mk::server::testkit::WireClient& bob, mk::server::testkit::WireClient& other)
    {
        json writes = json::array();
        for (int i = 0; i < 2000; ++i)
            writes.push_back(setWrite(QStringLiteral("mk_users/bob/t/d%1").arg(i),
                                      {{"n", {{"i", i}}}, {"title", "a task with a title"}, {"done", i % 2 == 0}}));
        const auto filled = bob.call({{"op", "commit"}, {"writes", writes}}, 120'000);
        EXPECT_TRUE(filled && filled->value("ok", false)) << (filled ? filled->dump() : "no answer");
        qint64 alone = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto a = other.call(kCostly, 60'000);
            EXPECT_TRUE(a && a->contains("error")) << (a ? a->dump() : "no answer");
            alone = std::min(alone, timer.elapsed());
        }
        return alone;
    }

    inline static const json kCostly{{"op", "query"}, {"query", {{"collection", "mk_users/bob/t"}}}};

    // A server on a PostgreSQL database of its own whose sign-in forms'
    // table is locked: the identity thread waits there with the first page
    // asked for, while what comes after it waits its turn.
    void startWithFormsLocked(mk::cloud::testkit::PostgresCluster& cluster, const QStringList& extra = {})
    {
        QString why;
        const QString database = cluster.createDatabase(&why);
        ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        startServer(database, 0, extra);
        m_locker = mk::pg::Connection::open(database, &why);
        m_watcher = mk::pg::Connection::open(database, &why);
        ASSERT_TRUE(m_locker && m_watcher) << why.toStdString();
        ASSERT_TRUE(m_locker->exec("BEGIN"));
        ASSERT_TRUE(m_locker->exec("LOCK TABLE mk_id_forms IN ACCESS EXCLUSIVE MODE"));
    }

    // Whether a statement of the server's waits for the lock.
    bool serverWaitsForTheLock()
    {
        const auto rows = m_watcher->exec("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'");
        return rows && rows->int64(0, 0) > 0;
    }

    // Once this returns, the server has read what was sent before it.
    void roundTrip() { EXPECT_EQ(post("/v1/auth/refresh", {{"refreshToken", "not a token"}}).first, 401); }

    // The states of the filed forms, in the order they were filed.
    QStringList statesFiled()
    {
        QStringList states;
        const auto rows = m_watcher->exec("SELECT state FROM mk_id_forms ORDER BY xmin::text::bigint");
        for (int i = 0; rows && i < rows->count(); ++i)
            states.append(rows->text(i, 0));
        return states;
    }

    std::shared_ptr<mk::pg::Connection> m_locker;
    std::shared_ptr<mk::pg::Connection> m_watcher;
};

} // namespace

TEST_F(ServerFairnessTest, AnotherClientsGetIsAnsweredPromptlyWhileOneConnectionFloodsCostlyQueries)
{
    startServer();
    auto bob = connectAs("bob");
    auto mallory = connectAs("mallory");
    auto carol = connectAs("carol");
    // Carol's other device hears her changes.
    auto carolsPhone = connectAs("carol");
    const auto listening = carolsPhone->call({{"op", "listen"}, {"target", 1}, {"path", "mk_users/carol/t/1"}});
    ASSERT_TRUE(listening && listening->value("ok", false));
    // A large collection of someone else's: a query for all of it reads and
    // decodes every document before it is refused.
    json writes = json::array();
    for (int i = 0; i < 2000; ++i)
        writes.push_back(setWrite(QStringLiteral("mk_users/bob/t/d%1").arg(i),
                                  {{"n", {{"i", i}}}, {"title", "a task with a title"}, {"done", i % 2 == 0}}));
    const auto filled = bob->call({{"op", "commit"}, {"writes", writes}}, 120'000);
    ASSERT_TRUE(filled && filled->value("ok", false)) << (filled ? filled->dump() : "no answer");
    const json costly{{"op", "query"}, {"query", {{"collection", "mk_users/bob/t"}}}};
    qint64 alone = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto a = mallory->call(costly, 60'000);
        ASSERT_TRUE(a && a->contains("error")) << (a ? a->dump() : "no answer");
        alone = std::min(alone, timer.elapsed());
    }

    // The flood keeps 32 queries waiting on the server.
    const size_t base = mallory->received().size();
    qint64 sent = 0;
    bool flooding = true;
    const auto topUp = [&] {
        while (flooding && sent - qint64(mallory->received().size() - base) < 32) {
            mallory->send(costly);
            ++sent;
        }
    };
    QObject::connect(mallory.get(), &mk::server::testkit::WireClient::messageArrived, mallory.get(), topUp);
    topUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mallory->received().size() >= base + 16; }, 60'000));

    std::vector<qint64> waits = timedGets(*carol, 7, [] { return true; });
    // From a change's send until the other device hears it.
    std::vector<qint64> deliveries;
    for (int v = 1; v <= 5; ++v) {
        const auto heard = [&] {
            for (const json& d : carolsPhone->deliveries(1))
                if (d.value("doc", json::object())
                        .value("data", json::object())
                        .value("v", json::object())
                        .value("i", 0) == v)
                    return true;
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        carol->send({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/carol/t/1", {{"v", {{"i", v}}}})})}});
        ASSERT_TRUE(QTest::qWaitFor(heard, 60'000)) << v;
        deliveries.push_back(timer.elapsed());
    }
    flooding = false;
    std::sort(waits.begin(), waits.end());
    std::sort(deliveries.begin(), deliveries.end());
    // Queued behind whole batches of the flood, each get would wait for
    // dozens of queries; taking turns, for a few.
    const qint64 bound = std::max<qint64>(6 * alone, 60);
    EXPECT_LT(waits[waits.size() / 2], bound)
        << "one query alone: " << alone << " ms; slowest get " << waits.back() << " ms";
    EXPECT_LT(deliveries[deliveries.size() / 2], bound)
        << "one query alone: " << alone << " ms; slowest delivery " << deliveries.back() << " ms";
}

TEST_F(ServerFairnessTest, AnotherClientsGetWaitsForAboutOneCostlyQueryHoweverManyConnectionsFloodThem)
{
    startServer();
    auto bob = connectAs("bob");
    auto carol = connectAs("carol");
    std::vector<std::unique_ptr<mk::server::testkit::WireClient>> flooders;
    for (int i = 0; i < 12; ++i)
        flooders.push_back(connectAs("mallory"));
    const qint64 alone = fillCostlyCollection(*bob, *flooders.front());

    // Each connection keeps two costly queries waiting: turn by turn, one
    // of each would go before every get.
    bool flooding = true;
    for (auto& f : flooders) {
        mk::server::testkit::WireClient* c = f.get();
        QObject::connect(c, &mk::server::testkit::WireClient::messageArrived, c, [&flooding, c] {
            if (flooding)
                c->send(kCostly);
        });
        c->send(kCostly);
        c->send(kCostly);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooders.back()->received().size() >= 4; }, 60'000));

    std::vector<qint64> waits = timedGets(*carol, 9, [] { return true; });
    flooding = false;
    std::sort(waits.begin(), waits.end());
    // The get's turn comes once the query being run is done.
    const qint64 bound = std::max<qint64>(3 * alone, 30);
    EXPECT_LT(waits[waits.size() / 2], bound)
        << "one query alone: " << alone << " ms; slowest get " << waits.back() << " ms";
}

TEST_F(ServerFairnessTest, PasswordGuessesNeitherHoldUpOtherClientsNorGetPastTheLimitsBySendingAtOnce)
{
    startServer();
    auto carol = connectAs("carol");
    std::vector<qint64> quiet = timedGets(*carol, 5, [] { return true; });
    const qint64 alone = *std::min_element(quiet.begin(), quiet.end());
    // Guessers on three addresses, each trying many accounts, and one more
    // trying a single account with guesses sent all at once.
    constexpr int perAddress = 25;
    constexpr int atOneAccount = 12;
    std::vector<std::unique_ptr<Guesser>> guessers;
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < perAddress; ++i)
            guessers.push_back(
                std::make_unique<Guesser>(QHostAddress(QStringLiteral("127.0.0.%1").arg(a + 2)), m_server->baseUrl()));
    for (int i = 0; i < atOneAccount; ++i)
        guessers.push_back(std::make_unique<Guesser>(QHostAddress(QStringLiteral("127.0.0.9")), m_server->baseUrl()));
    for (auto& g : guessers)
        ASSERT_TRUE(g->openPage());

    // And some that leave before their answer is ready.
    std::vector<std::unique_ptr<Guesser>> leavers;
    for (int i = 0; i < 4; ++i) {
        leavers.push_back(std::make_unique<Guesser>(QHostAddress(QStringLiteral("127.0.0.10")), m_server->baseUrl()));
        ASSERT_TRUE(leavers.back()->openPage());
    }

    for (size_t i = 0; i < guessers.size(); ++i)
        guessers[i]->guess(i < 3 * perAddress ? QStringLiteral("nobody%1@example.com").arg(i)
                                              : QStringLiteral("ada@example.com"));
    for (auto& leaver : leavers) {
        leaver->guess(QStringLiteral("gone@example.com"));
        leaver->leave();
    }
    const auto pending = [&] {
        return std::any_of(guessers.begin(), guessers.end(), [](const auto& g) { return !g->answered(); });
    };
    std::vector<qint64> waits = timedGets(*carol, 20, pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pending(); }, 60'000));

    // Every hash on the serving thread made each of these wait for all the
    // guesses that came before it (seconds); the median stays near a quiet
    // get's time however loaded the machine running the test is.
    ASSERT_FALSE(waits.empty());
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() / 2], std::max<qint64>(8 * alone, 400))
        << "a quiet get: " << alone << " ms; slowest get " << waits.back() << " ms";

    const auto checked = [&](size_t from, size_t to) {
        int wrong = 0;
        for (size_t i = from; i < to; ++i) {
            const QByteArray body = guessers[i]->body();
            EXPECT_TRUE(body.contains("Wrong e-mail or password.") || body.contains("Too many attempts"))
                << body.left(300).toStdString();
            wrong += body.contains("Wrong e-mail or password.") ? 1 : 0;
        }
        return wrong;
    };
    // Past the free failures every try waits, however many were sent at once.
    for (int a = 0; a < 3; ++a)
        EXPECT_LE(checked(size_t(a * perAddress), size_t((a + 1) * perAddress)), 21) << a;
    EXPECT_LE(checked(3 * perAddress, guessers.size()), 6);

    // The answers nobody waited for went nowhere; the server still serves.
    Guesser late(QHostAddress(QStringLiteral("127.0.0.11")), m_server->baseUrl());
    ASSERT_TRUE(late.openPage());
    late.guess(QStringLiteral("late@example.com"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.answered(); }, 30'000));
    EXPECT_TRUE(late.body().contains("Wrong e-mail or password."));
}

TEST_F(ServerFairnessTest, ManySignInPagesAskedAtOnceFromOneAddressWaitForEachOtherNotForAnotherAddresssPage)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(startWithFormsLocked(*cluster));
    constexpr int flood = 30;
    std::vector<std::unique_ptr<Guesser>> pages;
    for (int i = 0; i < flood; ++i) {
        pages.push_back(std::make_unique<Guesser>(QHostAddress(QStringLiteral("127.0.0.2")), m_server->baseUrl()));
        ASSERT_TRUE(pages.back()->askForPage(QStringLiteral("flood%1").arg(i)));
        if (i == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return serverWaitsForTheLock(); }, 10'000));
        }
    }
    roundTrip();
    Guesser owner(QHostAddress(QStringLiteral("127.0.0.3")), m_server->baseUrl());
    ASSERT_TRUE(owner.askForPage(QStringLiteral("owner")));
    roundTrip();
    ASSERT_TRUE(m_locker->exec("ROLLBACK"));

    const auto allAnswered = [&] {
        return owner.answered() && std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p->answered(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(allAnswered, 60'000));
    EXPECT_TRUE(owner.body().contains("form_id"));
    const QStringList filed = statesFiled();
    ASSERT_EQ(filed.size(), flood + 1);
    // In arrival order the owner's page came after all the flood's; taking
    // turns, after the one being filed, the one handed on behind it and
    // one more.
    EXPECT_LE(filed.indexOf(QStringLiteral("owner")), 3) << filed.join(' ').toStdString();
}

TEST_F(ServerFairnessTest, SignInPagesWhoseClientsWentBeforeTheirTurnCostTheServerNothing)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(startWithFormsLocked(*cluster));
    Guesser first(QHostAddress(QStringLiteral("127.0.0.2")), m_server->baseUrl());
    ASSERT_TRUE(first.askForPage(QStringLiteral("first")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverWaitsForTheLock(); }, 10'000));
    std::vector<std::unique_ptr<Guesser>> leavers;
    for (int i = 0; i < 20; ++i) {
        leavers.push_back(
            std::make_unique<Guesser>(QHostAddress(QStringLiteral("127.0.0.%1").arg(4 + i % 2)), m_server->baseUrl()));
        ASSERT_TRUE(leavers.back()->askForPage(QStringLiteral("gone%1").arg(i)));
    }
    roundTrip();
    for (auto& leaver : leavers)
        leaver->leave();
    roundTrip();
    ASSERT_TRUE(m_locker->exec("ROLLBACK"));

    Guesser late(QHostAddress(QStringLiteral("127.0.0.3")), m_server->baseUrl());
    ASSERT_TRUE(late.askForPage(QStringLiteral("late")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.answered() && late.answered(); }, 30'000));
    // Only the pages someone waited for were filed.
    EXPECT_EQ(statesFiled().join(' ').toStdString(), "first late");
}

TEST_F(ServerFairnessTest, SignInRequestsWaitingFromOneAddressAreBoundedAlsoWhenSentAheadOnOneConnection)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    // As many wait per address as it may have connections.
    ASSERT_NO_FATAL_FAILURE(startWithFormsLocked(*cluster, {"--max-connections-per-address", "2"}));
    Guesser ahead(QHostAddress(QStringLiteral("127.0.0.2")), m_server->baseUrl());
    ASSERT_TRUE(ahead.askForPage(QStringLiteral("first")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverWaitsForTheLock(); }, 10'000));
    // More on the same connection, before the first is answered: one is
    // handed on to wait behind it, two wait their turn.
    for (const char* state : {"second", "third", "fourth"})
        ASSERT_TRUE(ahead.askForPage(QString::fromLatin1(state)));
    roundTrip();

    // The address's other connection is told to try again later.
    Guesser other(QHostAddress(QStringLiteral("127.0.0.2")), m_server->baseUrl());
    ASSERT_TRUE(other.askForPage(QStringLiteral("other")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.answered(); }, 10'000));
    EXPECT_TRUE(other.head().startsWith("HTTP/1.1 503")) << other.head().toStdString();
    EXPECT_TRUE(other.head().toLower().contains("retry-after:")) << other.head().toStdString();
    // One more sent ahead would be answered before the ones it followed:
    // its connection is let go instead.
    ASSERT_TRUE(ahead.askForPage(QStringLiteral("fifth")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ahead.letGo(); }, 10'000));
    ASSERT_TRUE(m_locker->exec("ROLLBACK"));

    Guesser late(QHostAddress(QStringLiteral("127.0.0.3")), m_server->baseUrl());
    ASSERT_TRUE(late.askForPage(QStringLiteral("late")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.answered(); }, 30'000));
    EXPECT_TRUE(late.head().startsWith("HTTP/1.1 200"));
    // The page being filed when its connection went was filed all the
    // same; the others were not.
    EXPECT_EQ(statesFiled().join(' ').toStdString(), "first late");
}
