/*
 * Runs the identity server on a store folder on disk and checks what outlives it, what the files
 * give away and what reaches the log. The fixture starts a server on a fresh temporary folder for
 * each of its tests; a test then walks through sign-in, token exchange, refresh and key-bound
 * requests, and looks at the answers, the raw store bytes or the captured messages. The last test
 * uses no server: it drives IdentityAccounts directly to check which id a new account is given.
 */
#include "IdentityAccountsFixture.h"

#include "cloud/identity/SqliteAccountStore.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace mk::test {

namespace {

class IdentityPersistenceTest : public IdentityAccountsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder is only named here, not created, so the permissions checked later are those
        // set by the code that startServer runs.
        folder = dir.filePath(QStringLiteral("auth"));
        startServer(folder);
    }

    // Joins the contents of the files in the store folder, journal files included, since fresh
    // rows may still sit there and not in the main file. A file that cannot be opened adds
    // nothing, so a caller must check that the result is not empty before it relies on something
    // being absent.
    QByteArray storeBytes() const
    {
        QByteArray all;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(IdentityPersistenceTest, AccountsSessionsAndKeyBindingsSurviveARestart)
{
    const auto session = signIn();
    testkit::DPoPProofMaker key;
    // This first use ties the session token to key. After the restart the same key must still be
    // accepted and another one refused with 401.
    ASSERT_EQ(bearer(IdentityAccounts::appDataTokenPath, text(session, "cas"), key).statusCode, 200);

    // The old server goes first, so whatever the new one knows can only have come from the folder.
    server.reset();
    startServer(folder);
    EXPECT_TRUE(server->accounts().isLiveSessionToken(text(session, "cas")));
    EXPECT_EQ(bearer(IdentityAccounts::appDataTokenPath, text(session, "cas"), key).statusCode, 200);
    testkit::DPoPProofMaker other;
    EXPECT_EQ(bearer(IdentityAccounts::appDataTokenPath, text(session, "cas"), other).statusCode, 401);
    const HttpResponse rotated = refresh(text(session, "refresh_token"));
    ASSERT_EQ(rotated.statusCode, 200);
    EXPECT_EQ(body(rotated)["corvane_account_id"], session["corvane_account_id"]);
    // The password still works on the page.
    const Pkce pkce = newPkce();
    EXPECT_EQ(exchange(codeFor(pkce), pkce).statusCode, 200);
}

TEST_F(IdentityPersistenceTest, TheFileIsOwnerOnlyAndHoldsNoUsableSecret)
{
    const Pkce pkce = newPkce();
    const QString code = codeFor(pkce, QStringLiteral("create_account"));
    const auto session = body(exchange(code, pkce));
    const auto rotated = body(refresh(text(session, "refresh_token")));
    testkit::DPoPProofMaker key;
    const auto appData = body(bearer(IdentityAccounts::appDataTokenPath, text(rotated, "cas"), key));

    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(SqliteAccountStore::fileName));
    for (const QString& name : files) { // the journal files too
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions to
        // compare.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
    }
    struct stat folderStat {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    const QByteArray bytes = storeBytes();
    ASSERT_FALSE(bytes.isEmpty());
    // The spent code and the tokens replaced by the refresh are searched for as well: a value that
    // no longer works must not be left in the files either. A failure prints just the first six
    // characters.
    for (const QString& secret : {code, text(session, "cas"), text(session, "refresh_token"), text(rotated, "cas"),
                                  text(rotated, "refresh_token"), text(appData, "app_data_token"), password})
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.left(6).toStdString() << "... is stored in clear";
}

TEST_F(IdentityPersistenceTest, RefusesAStoreReachedThroughALink)
{
    const QString target = dir.filePath(QStringLiteral("elsewhere.sqlite"));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(linked));
    // The link dangles, as target does not exist yet. Opening a database through it would create
    // that file elsewhere, which the last check rules out.
    ASSERT_TRUE(QFile::link(target, QDir(linked).filePath(SqliteAccountStore::fileName)));
    IdentityAccounts accounts;
    QString why;
    EXPECT_FALSE(accounts.openStore(linked, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

// Every message of every category, debug included, while a whole session runs.
class MessageCapture {
public:
    MessageCapture()
    {
        // Set before the handler is installed, as a message may arrive at once and handle uses
        // s_self without a null check. The destructor undoes the two in the opposite order.
        s_self = this;
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules({});
        s_self = nullptr;
    }
    QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Qt calls the handler on whichever thread logs, so the list is guarded here and copied
        // under the same lock in messages().
        std::lock_guard lock(s_self->m_mutex);
        s_self->m_messages.append(QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') +
                                  message);
    }
    static inline MessageCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

TEST_F(IdentityPersistenceTest, NoSecretReachesTheLogAcrossAWholeSession)
{
    // Installed after SetUp has run, so it covers the requests below but not the start of the
    // server.
    MessageCapture capture;
    QStringList secrets{password};
    const Pkce pkce = newPkce();
    const QString state = QStringLiteral("state-secret-42");
    secrets << pkce.verifier << pkce.challenge << state;

    const auto page = browser.get(authorizeUrl(pkce, state));
    secrets << testkit::BrowserStandIn::formId(page.body);
    // A refused guess comes first, so that the failure path has its chance to log the password it
    // was given.
    browser.submitPage(authorizeUrl(pkce, state), page.body, email, QStringLiteral("wrong-password"));
    secrets << QStringLiteral("wrong-password");
    const auto created = browser.submitSignIn(authorizeUrl(pkce, state), email, password,
                                              QStringLiteral("create_account"));
    const QString code = queryValue(created.location, "code");
    secrets << code;
    const auto session = body(exchange(code, pkce));
    secrets << text(session, "cas") << text(session, "refresh_token");
    testkit::DPoPProofMaker key;
    const QByteArray proof = key.make("POST", url(IdentityAccounts::appDataTokenPath), text(session, "cas"),
                                      nowSeconds());
    secrets << QString::fromLatin1(proof);
    const auto appData = body(bearerWithProof(IdentityAccounts::appDataTokenPath, text(session, "cas"), proof));
    bearerWithProof(IdentityAccounts::appDataTokenPath, text(session, "cas"), proof); // replayed proof, refused
    secrets << text(appData, "app_data_token");
    const auto rotated = body(refresh(text(session, "refresh_token")));
    refresh(text(session, "refresh_token")); // reuse, refused
    secrets << text(rotated, "cas") << text(rotated, "refresh_token");
    bearer(IdentityAccounts::revokePath, text(rotated, "cas"), key);
    exchange(code, pkce); // a replayed code, refused

    const QString all = capture.messages().join(QLatin1Char('\n'));
    for (const QString& secret : secrets) {
        // An empty string is contained in any text, so a step that failed to yield its secret
        // would look like a leak below. The index tells which one it was.
        EXPECT_FALSE(secret.isEmpty()) << secrets.indexOf(secret);
        EXPECT_FALSE(all.contains(secret)) << secret.left(6).toStdString() << "... was logged";
        // Names the lines that leaked. std::cerr does not pass through Qt's handler, so this
        // output is not captured in turn.
        for (const QString& m : capture.messages())
            if (m.contains(secret))
                std::cerr << "  in: " << m.left(160).toStdString() << "\n";
    }
}

} // namespace

} // namespace mk::test

namespace mk::test {

// An address made an account again on one machine (its records were lost
// or set aside) takes the id it had, and so its tasks; never an id another
// account holds, never an id of another form, and with no finder (a
// server) every account is new.
TEST(IdentityEarlierAccounts, AnAccountMadeAgainTakesItsAddressesEarlierIdOnlyWhenNoneHoldsIt)
{
    IdentityAccounts accounts;
    accounts.setSettings([] {
        IdentityAccountSettings s;
        s.passwordCost = ScryptCost::minimal();
        return s;
    }());
    const QString annId = QStringLiteral("ca_01900000-0000-7000-8000-00000000a11e");
    const QString bobId = QStringLiteral("ca_01900000-0000-7000-8000-000000000b0b");
    const QHash<QString, QString> earlier{{"ann@example.com", annId},
                                          {"bob@example.com", bobId},
                                          {"carol@example.com", bobId},
                                          {"eve@example.com", "legacy_42"}};
    QStringList asked;
    // The lambda refers to asked and earlier, so it may be called only while both are alive. An
    // empty optional means the address had no account before.
    accounts.setEarlierAccountFinder([&](const QString& email) -> std::optional<QString> {
        asked << email;
        if (!earlier.contains(email))
            return std::nullopt;
        return earlier.value(email);
    });
    EXPECT_EQ(accounts.createAccount("  Ann@Example.com ", "secret-1"), annId) << "the address as stored";
    EXPECT_EQ(asked.value(0), QStringLiteral("ann@example.com"));
    EXPECT_EQ(accounts.createAccount("bob@example.com", "secret-2"), bobId);
    // Bob's account has to exist by now: carol's earlier id is the same as his, and it is refused
    // only because he holds it.
    const auto carol = accounts.createAccount("carol@example.com", "secret-3");
    ASSERT_TRUE(carol);
    EXPECT_NE(*carol, bobId) << "an id an account holds is never handed out again";
    const auto eve = accounts.createAccount("eve@example.com", "secret-4");
    ASSERT_TRUE(eve);
    EXPECT_TRUE(eve->startsWith("ca_")) << "only an account id is taken";
    EXPECT_FALSE(accounts.createAccount("ann@example.com", "secret-5")) << "a taken address stays taken";

    // Same settings but no finder, so ann's address gets a new id here although the first object
    // gave it annId.
    IdentityAccounts server;
    server.setSettings(accounts.settings());
    const auto fresh = server.createAccount("ann@example.com", "secret-1");
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, annId);
}

} // namespace mk::test
