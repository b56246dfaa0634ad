#include "IdentityAccountsFixture.h"
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/SignInFlow.h"

#include <QHttpServerResponse>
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

TEST_F(IdentitySignInFloodTest, APageFloodFromOneAddressExpiresOnlyItsOwnPages)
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

TEST_F(IdentitySignInFloodTest, AStrangersGuessesSlowTheStrangerAndNotTheOwner)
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

TEST_F(IdentitySignInFloodTest, ACrowdOfGuessersSlowsTheAccountButNotAnAddressItSignedInFrom)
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

} // namespace

} // namespace mk::test
