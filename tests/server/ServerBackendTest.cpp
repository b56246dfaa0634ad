// The app's composition against a server: the settings file that names it,
// and what the app's services see when the server goes away and comes back.
#include "ServerFixture.h"

#include "app/ServerBackend.h"
#include "cloud/auth/Auth.h"
#include "cloud/auth/RemoteAuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "cloud/functions/Functions.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/SyncFailureTracker.h"
#include "support/ParamNames.h"
#include "testkit/server/HeldConnectionRelay.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using mk::server::test::ServerFixture;

namespace {

using namespace mk;

struct SettingsCase {
    QString name;
    QString text;          // none: no file
    QString errorContains; // empty: accepted (or local mode without a file)
    QString webSocketUrl;  // expected, when accepted
};

const SettingsCase settingsCases[] = {
    {"no file is local mode", {}, {}, {}},
    {"loopback over http", "# mine\nurl = http://127.0.0.1:8443\n", {}, "ws://127.0.0.1:8443/v1/docdb"},
    {"localhost by name", "url = http://localhost:9000/", {}, "ws://localhost:9000/v1/docdb"},
    {"https anywhere", "url = https://tasks.example.org:8443", {}, "wss://tasks.example.org:8443/v1/docdb"},
    {"http off this machine", "url = http://tasks.example.org:8443", "plain http is allowed to this machine only", {}},
    {"not a url", "url = tasks.example.org", "must be http(s)://", {}},
    {"a path", "url = https://tasks.example.org/api", "must be http(s)://", {}},
    {"unknown key", "server = https://tasks.example.org", "line 1", {}},
    {"missing authorities", "url = https://h.example.org\nca-certificates = /nonexistent.pem", "no readable PEM", {}},
};

class ServerSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ServerSettingsTest, NamesTheServerOrSaysWhyNot)
{
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("server.conf");
    if (!c.text.isNull()) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.text.toUtf8());
    }
    QString error;
    const auto server = ServerConnection::load(file, &error);
    if (!c.errorContains.isEmpty()) {
        EXPECT_FALSE(server);
        EXPECT_TRUE(error.contains(c.errorContains)) << error.toStdString();
    } else if (c.webSocketUrl.isEmpty()) {
        EXPECT_FALSE(server);
        EXPECT_TRUE(error.isEmpty());
    } else {
        ASSERT_TRUE(server) << error.toStdString();
        EXPECT_EQ(server->webSocketUrl().toString(), c.webSocketUrl);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerSettingsTest, ::testing::ValuesIn(settingsCases),
                         [](const auto& param) { return mk::test::paramName(param.index, param.param.name); });

class ServerBackendTest : public ServerFixture {
protected:
    template <typename T>
    static T wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }

    std::unique_ptr<ServerBackend> signedInBackend(const QString& uid)
    {
        ServerConnection connection;
        connection.baseUrl = m_server->baseUrl();
        auto backend = std::make_unique<ServerBackend>(connection);
        auto user = wait(backend->auth().signInWithCustomToken(*m_mint->createCustomToken(uid)));
        EXPECT_TRUE(user.ok()) << user.error().toString().toStdString();
        return backend;
    }
};

} // namespace

TEST_F(ServerBackendTest, SignsInCallsFunctionsAndListensThroughTheServer)
{
    startServer();
    auto backend = signedInBackend("ann");
    EXPECT_EQ(backend->auth().currentUser()->uid, "ann");
    auto token = wait(backend->auth().getIDTokenResult(true));
    ASSERT_TRUE(token.ok()) << token.error().toString().toStdString();

    std::vector<docdb::Result<docdb::QuerySnapshot>> deliveries;
    auto registration = backend->database().collection("mk_users/ann/tasks").addSnapshotListener(
        [&](const docdb::Result<docdb::QuerySnapshot>& r) { deliveries.push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deliveries.empty(); }, 10'000));
    ASSERT_TRUE(deliveries.back().ok()) << deliveries.back().error().toString().toStdString();
    ASSERT_FALSE(wait(backend->database().document("mk_users/ann/tasks/t1").set({{"title", "Sow"}})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deliveries.back().ok() && deliveries.back()->size() == 1; }, 10'000));

    // Functions answer over HTTP with the caller's token; the server's
    // refusal arrives as the function's error.
    auto unknown = wait(backend->functions().httpsCallable("noSuchFunction").call({}));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, docdb::ErrorCode::notFound);
    registration.remove();

    // Another user's tree stays closed: the server judges the token, not the client.
    auto refused = wait(backend->database().document("mk_users/bob/tasks/t1").set({{"title", "x"}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, docdb::ErrorCode::permissionDenied);

    // Signing out leaves the database acting for nobody.
    backend->auth().signOut();
    auto anonymous = wait(backend->database().document("mk_users/ann/tasks/t1").get());
    EXPECT_FALSE(anonymous.ok());
}

TEST_F(ServerBackendTest, ALostServerIsReportedAndTheListenersComeBackWithItsChanges)
{
    startServer();
    const quint16 port = quint16(m_server->baseUrl().port());
    auto backend = signedInBackend("ann");
    DataIdentity identity(&backend->authAccess());
    wait(identity.resolve(false));
    FirestoreService::Services services;
    services.db = &backend->database();
    services.auth = &backend->authAccess();
    services.identity = &identity;
    FirestoreService store(services);
    store.startListening();
    MKTask first;
    first.id = "T1";
    first.title = "Before";
    store.addTask(first, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == 1; }, 10'000));

    std::vector<docdb::Result<docdb::QuerySnapshot>> deliveries;
    auto registration = backend->database().collection("mk_users/ann/tasks").addSnapshotListener(
        [&](const docdb::Result<docdb::QuerySnapshot>& r) { deliveries.push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deliveries.empty(); }, 10'000));

    ASSERT_EQ(m_server->stop(), 0);
    // The listener hears of the loss, once, and stays attached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deliveries.back().ok(); }, 10'000));
    EXPECT_EQ(deliveries.back().error().code, docdb::ErrorCode::unavailable);

    // A task added while the server is away shows at once and is kept for
    // it; nothing counts as failed.
    SyncFailureTracker::shared().setUploader([](QString) -> QCoro::Task<> { co_return; });
    SyncFailureTracker::shared().resetForTesting();
    MKTask offline;
    offline.id = "T2";
    offline.title = "While away";
    store.addTask(offline, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == 2; }, 10'000));
    EXPECT_EQ(SyncFailureTracker::shared().consecutiveFailures(), 0);

    // Back on the same address: the listener resumes and brings what others wrote.
    startServer({}, port);
    auto other = signedInBackend("ann");
    ASSERT_FALSE(wait(other->database().document("mk_users/ann/tasks/T3").set({{"title", "From elsewhere"}})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deliveries.back().ok() && deliveries.back()->size() == 3; }, 20'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == 3; }, 20'000)) << "the store's listeners came back too";
    // The kept task reaches the server; the store's own listener shows it
    // from the local cache at once, so only the other client can tell.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto kept = wait(other->database().document("mk_users/ann/tasks/T2").get());
            return kept.ok() && kept->exists();
        },
        20'000));
    registration.remove();
    store.stopListening();
}

TEST_F(ServerBackendTest, SignInWithoutAServerFailsAsUnavailable)
{
    ServerConnection connection;
    connection.baseUrl = QUrl("http://127.0.0.1:1");
    ServerBackend backend(connection);
    auto user = wait(backend.auth().signInWithCustomToken(*m_mint->createCustomToken("ann")));
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().code, auth::AuthErrorCode::unavailable);
    EXPECT_FALSE(backend.auth().currentUser());
}

TEST_F(ServerBackendTest, SignInSessionsOutliveARestartAndEndWithSignOut)
{
    startServer();
    const quint16 port = quint16(m_server->baseUrl().port());
    auth::RemoteAuthServer remote({m_server->baseUrl(), std::nullopt, 10'000});
    const auto grant = remote.exchangeCustomToken(*m_mint->createCustomToken("ann", {{"name", docdb::Value("Ann")}}));
    ASSERT_TRUE(grant.ok()) << grant.error().message.toStdString();

    ASSERT_EQ(m_server->stop(), 0);
    startServer({}, port);
    const auto refreshed = remote.refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(refreshed.ok()) << refreshed.error().message.toStdString();
    const auto verified = m_mint->verifyIdToken(refreshed->idToken);
    ASSERT_TRUE(verified.ok());
    EXPECT_EQ(verified->uid, "ann");
    EXPECT_EQ(verified->claims.at("name"), docdb::Value("Ann")) << "the session keeps its claims";

    // Only digests are kept on disk.
    QFile sessions(QDir(keyFolder()).filePath("auth-sessions.sqlite"));
    ASSERT_TRUE(sessions.open(QIODevice::ReadOnly));
    EXPECT_FALSE(sessions.readAll().contains(grant->refreshToken.toUtf8()));
    EXPECT_EQ(sessions.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    remote.revokeRefreshToken(refreshed->refreshToken);
    ASSERT_EQ(m_server->stop(), 0);
    startServer({}, port);
    const auto ended = remote.refreshIdToken(refreshed->refreshToken);
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().code, auth::AuthErrorCode::sessionRevoked);
}

TEST_F(ServerBackendTest, ACallOnTheAuthThreadWhileTheConnectionOpensWithARefreshIsAnswered)
{
    startServer();
    // The database's socket is the relay's first connection: held, it opens
    // only once this thread is about to block on it.
    server::testkit::HeldConnectionRelay relay(quint16(m_server->baseUrl().port()));
    ServerConnection connection;
    connection.baseUrl = relay.baseUrl();
    ServerBackend backend(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.accepted() == 1; }, 10'000));
    auto user = wait(backend.auth().signInWithCustomToken(*m_mint->createCustomToken("ann")));
    ASSERT_TRUE(user.ok()) << user.error().toString().toStdString();

    // No turn of this thread's event loop from here to the answer: the
    // connection opens holding a token, makes it current before it counts as
    // connected, and the call waits for the connection.
    relay.release();
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<docdb::Result<docdb::DocumentSnapshot>> got;
    backend.database().document("mk_users/ann/tasks/t1").get([&](const docdb::Result<docdb::DocumentSnapshot>& r) { got = r; });
    EXPECT_LT(elapsed.elapsed(), 10'000) << "the call waited for a refresh that needed the thread it blocked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10'000));
    ASSERT_TRUE(got->ok()) << got->error().toString().toStdString();
    EXPECT_FALSE((*got)->exists());
}
