#include "IdentityAccountsFixture.h"
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/PostgresAccountStore.h"
#include "cloud/identity/SignInFlow.h"
#include "cloud/postgres/PgConnection.h"
#include "cloud/postgres/ServerStateSchema.h"
#include "platform/LogCapture.h"
#include "platform/SecurityLog.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QTest>

namespace mk::test {

namespace {

// Sign-ins as they come from clients at different addresses: the requests
// go straight to the identity server with the address a front end would
// have read off the socket.
class IdentitySignInFloodTest : public IdentityAccountsTest {
public:
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    Answer ask(const QByteArray& method, const QUrl& u, const QByteArray& address, const QByteArray& body = {})
    {
        // The front end hands the identity server the path below its own
        // address, the access key taken off.
        QUrl below = u;
        below.setPath(u.path().mid(server->baseUrl().path().size()));
        LocalHttpRequest r{method, below, {}, body, address};
        if (!body.isEmpty())
            r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        std::optional<Answer> answer;
        server->answer(r, server->baseUrl(), [&](QHttpServerResponse&& response) {
            answer = Answer{int(response.statusCode()), response.data()};
        });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10'000))
            return {};
        return *answer;
    }

    Answer openPage(const QByteArray& address) { return ask("GET", authorizeUrl(newPkce()), address); }

    Answer submit(const QByteArray& address, const QByteArray& page, const QString& who, const QString& secret,
                  const char* action = "sign_in")
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("form_id"), testkit::BrowserStandIn::formId(page));
        form.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(who)));
        form.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(secret)));
        form.addQueryItem(QStringLiteral("action"), QString::fromLatin1(action));
        return ask("POST", url(QStringLiteral("/authorize")), address, form.toString(QUrl::FullyEncoded).toLatin1());
    }

    Answer signIn(const QByteArray& address, const QString& who, const QString& secret, const char* action = "sign_in")
    {
        return submit(address, openPage(address).body, who, secret, action);
    }

    static bool signedIn(const Answer& a) { return a.body.contains("You're signed in"); }
    static bool slowed(const Answer& a) { return a.body.contains("Too many attempts"); }

    static inline const QString wrong = QStringLiteral("not the password");
};

// The same floods and throttles with the accounts in the local identity's
// SQLite file and in the server's PostgreSQL database: the policies are
// written in each store's SQL, so each runs every case.
class StoreFloodTest : public IdentitySignInFloodTest, public ::testing::WithParamInterface<const char*> {
public:
    void SetUp() override { startOnStore(); }

    // A new server on a new, empty store of the case's kind.
    void startOnStore()
    {
        server.reset();
        if (QByteArray(GetParam()) == "sqlite") {
            m_dir = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(m_dir->isValid());
            startServer(m_dir->path());
            return;
        }
        QString why;
        auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        const QString database = cluster->createDatabase(&why);
        ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        auto db = mk::pg::Connection::open(database, &why);
        ASSERT_TRUE(db && mk::pg::ServerStateSchema::ensure(*db, &why)) << why.toStdString();
        startServer();
        server->accounts().useStore(std::make_unique<PostgresAccountStore>(db));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

const auto storeName = [](const auto& caseInfo) { return std::string(caseInfo.param); };

TEST_P(StoreFloodTest, APageFloodFromOneAddressExpiresOnlyItsOwnPages)
{
    const Answer owners = openPage("192.0.2.1");
    ASSERT_EQ(owners.status, 200);
    // Far more pages than any one address may keep open.
    for (int i = 0; i < SignInFlow::kMaxFormsPerAddress + 40; ++i)
        ASSERT_EQ(openPage("198.51.100.7").status, 200) << i;

    // The user who opened a page meanwhile still signs in with it.
    EXPECT_TRUE(signedIn(submit("192.0.2.1", owners.body, email, password, "create_account")));
    // The flood's first pages gave way to its later ones.
    const Answer flooded = openPage("198.51.100.7");
    for (int i = 0; i < SignInFlow::kMaxFormsPerAddress; ++i)
        openPage("198.51.100.7");
    EXPECT_TRUE(submit("198.51.100.7", flooded.body, email, password).body.contains("This sign-in page has expired."));
}

// Past the total of open pages, the address groups holding the most give
// way, their oldest pages first: however the flood is spread (one address,
// many IPv4 addresses, many addresses in one IPv6 /64, many /64s), a
// visitor holding few pages always gets one and signs in with it. A page
// opened before the flood stays good unless the flood's groups hold no more
// than the visitor's (then the oldest pages of all go first).
TEST_P(StoreFloodTest, APageFloodFromManyAddressesNeverShutsOutAVisitor)
{
    constexpr int kTotal = 60;
    struct Spread {
        const char* name;
        std::function<QByteArray(int)> address;
        bool earlierPageKept;
    };
    const std::vector<Spread> spreads{
        {"many IPv4 addresses", [](int i) { return QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200).toLatin1(); },
         false},
        {"many IPv6 /64s", [](int i) { return QStringLiteral("2001:db8:%1::1").arg(i, 0, 16).toLatin1(); }, false},
        {"one IPv6 /64", [](int i) { return QStringLiteral("2001:db8:ffff:1::%1").arg(i + 1, 0, 16).toLatin1(); },
         true},
        {"one address", [](int) { return QByteArray("198.51.100.7"); }, true},
    };
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.name);
        startOnStore();
        IdentityAccountSettings settings = server->accounts().settings();
        settings.maxPendingForms = kTotal;
        server->accounts().setSettings(settings);
        // The owner opens a page, then the flood keeps the table full.
        const Answer owners = openPage("192.0.2.1");
        ASSERT_EQ(owners.status, 200);
        for (int i = 0; i < 3 * kTotal; ++i) {
            // A millisecond apart, so which page is older is known.
            clock.advanceMicros(1'000);
            ASSERT_EQ(openPage(spread.address(i)).status, 200) << i;
        }
        // A newcomer gets a page and signs in with it.
        const Answer newcomers = openPage("192.0.2.2");
        ASSERT_EQ(newcomers.status, 200);
        EXPECT_TRUE(signedIn(submit("192.0.2.2", newcomers.body, email, password, "create_account")));
        const Answer earlier = submit("192.0.2.1", owners.body, email, password);
        if (spread.earlierPageKept)
            EXPECT_TRUE(signedIn(earlier)) << earlier.body.toStdString();
        else
            EXPECT_TRUE(earlier.body.contains("This sign-in page has expired.")) << earlier.body.toStdString();
        server.reset();
    }
}

TEST_P(StoreFloodTest, AStrangersGuessesSlowTheStrangerAndNotTheOwner)
{
    ASSERT_TRUE(signedIn(signIn("192.0.2.1", email, password, "create_account")));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(signIn("203.0.113.9", email, wrong).body.contains("Wrong e-mail or password.")) << i;
    EXPECT_TRUE(slowed(signIn("203.0.113.9", email, password)));
    // The owner, from its own address, is let in at once; so is a new
    // address the owner never used.
    EXPECT_TRUE(signedIn(signIn("192.0.2.1", email, password)));
    EXPECT_TRUE(signedIn(signIn("192.0.2.2", email, password)));
}

// One password tried at many accounts: the guesses of a client count the
// same whether it sends them from one IPv6 address or walks its /64, and a
// client of the next /64 is not held up by them.
TEST_P(StoreFloodTest, GuessesFromAcrossOneIPv6Slash64CountAsOneClients)
{
    struct Spread {
        const char* name;
        std::function<QByteArray(int)> address;
    };
    const Spread spreads[] = {
        {"one address", [](int) { return QByteArray("2001:db8:1:2::7"); }},
        {"an address each",
         [](int i) { return QStringLiteral("2001:db8:1:4:%1::%2").arg(i + 1).arg(i + 1).toLatin1(); }},
    };
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.name);
        const auto account = [&spread](int i) {
            return QStringLiteral("%1-%2@example.com").arg(QString::fromLatin1(spread.name).replace(' ', '-')).arg(i);
        };
        int tried = 0;
        for (; tried < SignInFlow::kFreeFailuresPerAddress; ++tried)
            ASSERT_TRUE(signIn(spread.address(tried), account(tried), wrong).body.contains("Wrong e-mail or password."))
                << tried;
        // One more starts the wait; the one after it waits.
        signIn(spread.address(tried), account(tried), wrong);
        ++tried;
        EXPECT_TRUE(slowed(signIn(spread.address(tried), account(tried), wrong)));
    }
    EXPECT_TRUE(signIn("2001:db8:1:3::7", QStringLiteral("elsewhere@example.com"), wrong)
                    .body.contains("Wrong e-mail or password."));
}

TEST_P(StoreFloodTest, ACrowdOfGuessersSlowsTheAccountButNotAnAddressItSignedInFrom)
{
    ASSERT_TRUE(signedIn(signIn("192.0.2.1", email, password, "create_account")));
    ASSERT_TRUE(signedIn(signIn("192.0.2.1", email, password)));
    // Four guesses from each of many addresses: none of them is slowed on
    // its own, together they pass the account's allowance.
    for (int g = 0; g <= SignInFlow::kFreeFailuresPerAccount; ++g) {
        const QByteArray address = QStringLiteral("10.0.%1.%2").arg(g / 4 / 200).arg(g / 4 % 200).toLatin1();
        ASSERT_TRUE(signIn(address, email, wrong).body.contains("Wrong e-mail or password.")) << g;
    }
    EXPECT_TRUE(slowed(signIn("10.9.9.9", email, password))) << "a new address waits for the account";
    EXPECT_TRUE(signedIn(signIn("192.0.2.1", email, password))) << "the owner's address keeps its allowance";
}

// Wrong passwords by the dozen and accounts asked for in bulk from one
// /64 each leave a few lines an operator can act on, naming the /64 and the
// account, never a password or an e-mail, at most a few a minute whatever
// the flood, and then how many more came.
TEST_P(StoreFloodTest, AttacksLeaveAFewSecurityLinesAndNoSecret)
{
    ASSERT_TRUE(signedIn(signIn("192.0.2.1", email, password, "create_account")));
    LogCapture log;
    const auto guesser = [](int i) { return QStringLiteral("2001:db8:7:1:%1::1").arg(i + 1).toLatin1(); };
    const auto maker = [](int i) { return QStringLiteral("2001:db8:7:2:%1::1").arg(i + 1).toLatin1(); };
    for (int i = 0; i < 40; ++i)
        signIn(guesser(i), email, wrong);
    for (int i = 0; i < 30; ++i)
        signIn(maker(i), QStringLiteral("bulk-%1@example.com").arg(i), password, "create_account");
    const auto lines = [&log](const QString& words) {
        QStringList out;
        for (const QString& line : log.at(QtWarningMsg))
            if (line.startsWith(QLatin1String("mk.security: ")) && line.contains(words))
                out << line;
        return out;
    };
    const QStringList guesses = lines(QStringLiteral("a wrong password for account"));
    const QStringList heldBack = lines(QStringLiteral("sign-ins from 2001:db8:7:1::/64 are held back"));
    const QStringList bulk = lines(QStringLiteral("new accounts from 2001:db8:7:2::/64 are held back"));
    for (const QStringList& kind : {guesses, heldBack, bulk}) {
        EXPECT_GE(kind.size(), 1);
        EXPECT_LE(kind.size(), SecurityLog::kPerWindow);
    }
    EXPECT_TRUE(guesses.value(0).contains(QLatin1String("from 2001:db8:7:1::/64"))) << guesses.value(0).toStdString();
    for (const QString& line : log.messages()) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(line.contains(wrong));
        EXPECT_FALSE(line.contains(password));
        EXPECT_FALSE(line.contains(QLatin1String("@example.com")));
    }
    // A minute on, the next line tells how many were held back.
    clock.advanceSeconds(61);
    signIn(guesser(0), QStringLiteral("another@example.com"), wrong);
    EXPECT_TRUE(log.all().contains(QLatin1String("more like it not logged"))) << log.all().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreFloodTest, ::testing::Values("sqlite", "postgres"), storeName);

// Asking to create accounts, from the app's own machine (loopback) as from
// elsewhere, with the accounts in the local identity's SQLite file or in
// the server's PostgreSQL database.
class AccountCreationTest : public StoreFloodTest {
public:
    // The page without its one-time form id, for comparing two answers.
    static QByteArray withoutFormId(QByteArray body)
    {
        const QString id = testkit::BrowserStandIn::formId(body);
        return id.isEmpty() ? body : body.replace(id.toLatin1(), "");
    }
};

TEST_P(AccountCreationTest, ATakenEmailIsAnsweredAsASignInWouldBe)
{
    ASSERT_TRUE(signedIn(signIn("127.0.0.1", email, password, "create_account")));
    for (const char* stranger : {"127.0.0.1", "203.0.113.9"}) {
        SCOPED_TRACE(stranger);
        const Answer created = signIn(stranger, email, wrong, "create_account");
        const Answer signInAnswer = signIn(stranger, email, wrong);
        EXPECT_EQ(created.status, signInAnswer.status);
        EXPECT_EQ(withoutFormId(created.body), withoutFormId(signInAnswer.body));
        EXPECT_FALSE(created.body.contains("exists"));
    }
    // Those tries were guesses at the account: a stranger who keeps trying
    // through the creation form is slowed as a guesser is.
    for (int i = 0; i < 6; ++i)
        signIn("198.51.100.7", email, wrong, "create_account");
    EXPECT_TRUE(slowed(signIn("198.51.100.7", email, password, "create_account")));
    EXPECT_TRUE(slowed(signIn("198.51.100.7", email, password)));
    // The owner who asks to create the account again is simply let in.
    EXPECT_TRUE(signedIn(signIn("192.0.2.1", email, password, "create_account")));
}

TEST_P(AccountCreationTest, AccountsAskedForFromOneAddressAreLimited)
{
    for (const char* address : {"127.0.0.1", "198.51.100.7"}) {
        SCOPED_TRACE(address);
        const auto nth = [address](int i) {
            return QStringLiteral("new-%1-%2@example.com").arg(QString::fromLatin1(address)).arg(i);
        };
        // The free ones, and the one after them that starts the wait, as
        // with guesses.
        const int made = SignInFlow::kFreeCreationsPerAddress + 1;
        for (int i = 0; i < made; ++i)
            ASSERT_TRUE(signedIn(signIn(address, nth(i), password, "create_account"))) << i;
        // Taken or free, the next one waits, and makes nothing.
        EXPECT_TRUE(slowed(signIn(address, nth(made), password, "create_account")));
        EXPECT_TRUE(slowed(signIn(address, nth(0), password, "create_account")));
        EXPECT_FALSE(signedIn(signIn("192.0.2.50", nth(made), password, "sign_in")));
    }
    // Another address is not held up by them.
    EXPECT_TRUE(signedIn(signIn("192.0.2.1", QStringLiteral("someone@example.com"), password, "create_account")));
}

// Accounts asked for across one IPv6 /64 are limited as from one address:
// a client that takes a new address of its /64 for each gets no more.
TEST_P(AccountCreationTest, AccountsAskedForFromAcrossOneIPv6Slash64AreLimitedAsFromOneAddress)
{
    const auto address = [](int i) { return QStringLiteral("2001:db8:5:6:%1::%2").arg(i + 1).arg(i + 1).toLatin1(); };
    const auto nth = [](int i) { return QStringLiteral("walker-%1@example.com").arg(i); };
    const int made = SignInFlow::kFreeCreationsPerAddress + 1;
    for (int i = 0; i < made; ++i)
        ASSERT_TRUE(signedIn(signIn(address(i), nth(i), password, "create_account"))) << i;
    EXPECT_TRUE(slowed(signIn(address(made), nth(made), password, "create_account")));
    EXPECT_FALSE(signedIn(signIn("192.0.2.50", nth(made), password, "sign_in")));
    // The next /64 is another client.
    EXPECT_TRUE(
        signedIn(signIn("2001:db8:5:7::1", QStringLiteral("neighbour@example.com"), password, "create_account")));
}

INSTANTIATE_TEST_SUITE_P(Stores, AccountCreationTest, ::testing::Values("sqlite", "postgres"), storeName);

} // namespace

} // namespace mk::test
