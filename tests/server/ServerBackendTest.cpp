// The app's composition against a server: the settings file that names it,
// and what the app's services see when the server goes away and comes back.
#include "ServerFixture.h"

#include "app/ServerBackend.h"
#include "cloud/auth/Auth.h"
#include "cloud/auth/RemoteAuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/functions/Functions.h"
#include "session/AuthService.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/SyncFailureTracker.h"
#include "support/ParamNames.h"
#include "support/WaitUntil.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "testkit/server/HeldConnectionRelay.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <future>

using mk::server::test::ServerFixture;

namespace {

using namespace mk;

struct SettingsCase {
    QString name;
    QString text; // none: no file
    QString errorContains; // empty: accepted (or local mode without a file)
    QString webSocketUrl; // expected, when accepted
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

MK_PRINT_ROW_AS(SettingsCase, name)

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

    // What a call of the remote auth server answers; the answer comes from
    // its own thread, so this one may simply wait.
    template <typename T, typename Call>
    static auth::AuthResult<T> answerOf(Call call)
    {
        std::promise<auth::AuthResult<T>> promise;
        auto answer = promise.get_future();
        call([&promise](auth::AuthResult<T> result) { promise.set_value(std::move(result)); });
        return answer.get();
    }

    // A call made on this thread hands control back within this.
    static constexpr qint64 kAtOnceMs = 200;

    template <typename Call>
    static qint64 elapsedMs(Call call)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        call();
        return elapsed.elapsed();
    }

    // Whether this thread's event loop goes on turning: a timer on it ticks
    // as a window's repaints and key presses would be handled.
    static bool loopTurns()
    {
        int ticks = 0;
        QTimer pulse;
        QObject::connect(&pulse, &QTimer::timeout, [&] { ++ticks; });
        pulse.start(10);
        return QTest::qWaitFor([&] { return ticks >= 20; }, 5'000);
    }

    // The server stops answering with its connections open, and goes on.
    void hangServer() { ASSERT_EQ(::kill(pid_t(m_server->process().processId()), SIGSTOP), 0); }
    void resumeServer() { ASSERT_EQ(::kill(pid_t(m_server->process().processId()), SIGCONT), 0); }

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
    auto registration = backend->database()
                            .collection("mk_users/ann/tasks")
                            .addSnapshotListener(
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
    auto registration = backend->database()
                            .collection("mk_users/ann/tasks")
                            .addSnapshotListener(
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == 3; }, 20'000))
        << "the store's listeners came back too";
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

// The data folder of server mode holds the queued writes, titles and all:
// made new or found open to others, it is the owner's alone.
TEST_F(ServerBackendTest, TheDataFolderIsTheOwnersAlone)
{
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "found open to others" : "made new");
        const QString folder = m_dir.filePath(existed ? "open" : "new");
        if (existed) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                          QFileDevice::ExeOther));
        }
        ServerConnection connection;
        connection.baseUrl = QUrl("http://127.0.0.1:1");
        ServerBackend backend(connection, folder);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions{});
    }
}

TEST_F(ServerBackendTest, SignInSessionsOutliveARestartAndEndWithSignOut)
{
    startServer();
    const quint16 port = quint16(m_server->baseUrl().port());
    auth::RemoteAuthServer remote({m_server->baseUrl(), std::nullopt, 10'000});
    const QString custom = *m_mint->createCustomToken("ann", {{"name", docdb::Value("Ann")}});
    const auto grant = answerOf<auth::SignInGrant>([&](auto done) { remote.exchangeCustomToken(custom, done); });
    ASSERT_TRUE(grant.ok()) << grant.error().message.toStdString();

    ASSERT_EQ(m_server->stop(), 0);
    startServer({}, port);
    const auto refreshed = answerOf<auth::SignInGrant>(
        [&](auto done) { remote.refreshIdToken(grant->refreshToken, {}, done); });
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

    std::promise<void> revoked;
    remote.revokeRefreshToken(refreshed->refreshToken, [&] { revoked.set_value(); });
    revoked.get_future().wait();
    ASSERT_EQ(m_server->stop(), 0);
    startServer({}, port);
    const auto ended = answerOf<auth::SignInGrant>(
        [&](auto done) { remote.refreshIdToken(refreshed->refreshToken, {}, done); });
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().code, auth::AuthErrorCode::sessionRevoked);
}

// The refresh names its client on the wire: the app's own repeat is
// answered, a copy of the old token sent by anyone else ends the session.
TEST_F(ServerBackendTest, ARepeatedRefreshIsAnsweredOnlyForTheClientThatMadeIt)
{
    startServer();
    auth::RemoteAuthServer remote({m_server->baseUrl(), std::nullopt, 10'000});
    const QString custom = *m_mint->createCustomToken("ann");
    const auto grant = answerOf<auth::SignInGrant>([&](auto done) { remote.exchangeCustomToken(custom, done); });
    ASSERT_TRUE(grant.ok()) << grant.error().message.toStdString();
    const auto refresh = [&](const QString& token, const QString& client) {
        return answerOf<auth::SignInGrant>([&](auto done) { remote.refreshIdToken(token, client, done); });
    };
    const auto first = refresh(grant->refreshToken, QStringLiteral("app"));
    ASSERT_TRUE(first.ok()) << first.error().message.toStdString();
    const auto again = refresh(grant->refreshToken, QStringLiteral("app"));
    ASSERT_TRUE(again.ok()) << again.error().message.toStdString();
    EXPECT_EQ(again->refreshToken, first->refreshToken);

    const auto stolen = refresh(grant->refreshToken, QStringLiteral("someone-else"));
    ASSERT_FALSE(stolen.ok());
    EXPECT_EQ(stolen.error().code, auth::AuthErrorCode::sessionRevoked);
    EXPECT_EQ(refresh(first->refreshToken, QStringLiteral("app")).error().code, auth::AuthErrorCode::sessionRevoked);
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
    backend.database().document("mk_users/ann/tasks/t1").get([&](const docdb::Result<docdb::DocumentSnapshot>& r) {
        got = r;
    });
    EXPECT_LT(elapsed.elapsed(), 10'000) << "the call waited for a refresh that needed the thread it blocked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10'000));
    ASSERT_TRUE(got->ok()) << got->error().toString().toStdString();
    EXPECT_FALSE((*got)->exists());
}

TEST_F(ServerBackendTest, AuthCallsLeaveTheEventLoopFreeWhileTheServerHangsAndFinishOnceItAnswers)
{
    startServer();
    ServerConnection connection;
    connection.baseUrl = m_server->baseUrl();
    ServerBackend backend(connection);
    ASSERT_TRUE(backend.remote().waitConnected(10'000));

    // Sign-in, which fetches the server's key first.
    hangServer();
    std::optional<auth::AuthResult<auth::User>> signedIn;
    EXPECT_LT(elapsedMs([&] {
                  backend.auth().signInWithCustomToken(*m_mint->createCustomToken("ann"),
                                                       [&](const auth::AuthResult<auth::User>& r) { signedIn = r; });
              }),
              kAtOnceMs);
    EXPECT_TRUE(loopTurns());
    EXPECT_FALSE(signedIn) << "answered without the server";
    resumeServer();
    MK_TRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 10'000);
    ASSERT_TRUE(signedIn->ok()) << signedIn->error().toString().toStdString();

    // A refresh and a callable function, then a sign-out while both wait.
    hangServer();
    std::optional<auth::AuthResult<auth::IDTokenResult>> refreshed;
    std::optional<functions::CallResult> called;
    EXPECT_LT(elapsedMs([&] {
                  backend.auth().getIDTokenResult(
                      true, [&](const auth::AuthResult<auth::IDTokenResult>& r) { refreshed = r; });
              }),
              kAtOnceMs);
    EXPECT_LT(elapsedMs([&] {
                  backend.functions().httpsCallable("noSuchFunction").call({}, [&](const functions::CallResult& r) {
                      called = r;
                  });
              }),
              kAtOnceMs);
    EXPECT_TRUE(loopTurns());
    EXPECT_FALSE(refreshed || called) << "answered without the server";
    EXPECT_LT(elapsedMs([&] { backend.auth().signOut(); }), kAtOnceMs);
    EXPECT_FALSE(backend.auth().currentUser()) << "sign-out takes effect at once";
    // Nobody is left to refresh for: the refresh's caller hears so now.
    MK_TRY_VERIFY(refreshed.has_value());
    EXPECT_EQ(refreshed->error().code, auth::AuthErrorCode::noCurrentUser);
    EXPECT_TRUE(loopTurns());
    EXPECT_FALSE(called);

    resumeServer();
    MK_TRY_VERIFY_WITH_TIMEOUT(called.has_value(), 10'000);
    ASSERT_FALSE(called->ok());
    EXPECT_EQ(called->error().code, docdb::ErrorCode::notFound)
        << "the call went out with the token held when it was made";
    EXPECT_FALSE(backend.auth().currentUser()) << "the late refresh brought the user back";
}

TEST_F(ServerBackendTest, AnAuthServerThatNeverAnswersFailsTheCallInItsTimeAndQuitHardlyWaitsForIt)
{
    startServer();
    // The first connection, the key's, is held for good.
    server::testkit::HeldConnectionRelay relay(quint16(m_server->baseUrl().port()));
    auto remote = std::make_shared<auth::RemoteAuthServer>(
        auth::RemoteAuthServer::Options{relay.baseUrl(), std::nullopt, 500});
    auto client = std::make_unique<auth::Auth>(remote);

    std::optional<auth::AuthResult<auth::User>> refused;
    EXPECT_LT(elapsedMs([&] {
                  client->signInWithCustomToken(*m_mint->createCustomToken("ann"),
                                                [&](const auth::AuthResult<auth::User>& r) { refused = r; });
              }),
              kAtOnceMs);
    EXPECT_TRUE(loopTurns());
    MK_TRY_VERIFY_WITH_TIMEOUT(refused.has_value(), 5'000);
    ASSERT_FALSE(refused->ok());
    EXPECT_EQ(refused->error().code, auth::AuthErrorCode::unavailable);
    EXPECT_FALSE(client->currentUser());

    // Later connections go through: the same client signs in.
    const auto user = wait(client->signInWithCustomToken(*m_mint->createCustomToken("ann")));
    ASSERT_TRUE(user.ok()) << user.error().toString().toStdString();

    // Quitting while the server hangs: the sign-out gets a short moment to go
    // out, and nothing else is waited for.
    hangServer();
    const qint64 quit = elapsedMs([&] {
        client.reset();
        remote.reset();
    });
    resumeServer();
    EXPECT_LT(quit, auth::RemoteAuthServer::kRevokeGraceMs + 1000);
}

// The user signs in, works, quits; the app starts again while the server is
// down: it is still signed in, shows what it kept and takes new tasks, and
// everything reaches the server once it is back. A sign-out ends that.
TEST_F(ServerBackendTest, ASessionKeptInSecureStorageStartsTheNextLaunchSignedInWithoutTheServer)
{
    startServer();
    const quint16 port = quint16(m_server->baseUrl().port());
    ServerConnection connection;
    connection.baseUrl = m_server->baseUrl();
    QTemporaryDir data;
    MemorySecureStorage secrets;
    const QString item = ServerBackend::sessionAccount(connection);
    const QString tasks = QStringLiteral("mk_users/ann/tasks");
    {
        ServerBackend backend(connection, data.path(), &secrets);
        auto user = wait(backend.auth().signInWithCustomToken(*m_mint->createCustomToken("ann")));
        ASSERT_TRUE(user.ok()) << user.error().toString().toStdString();
        ASSERT_TRUE(backend.remote().waitConnected(10'000));
        ASSERT_FALSE(wait(backend.database().document(tasks + "/T1").set({{"title", docdb::Value("online")}})));
        EXPECT_TRUE(secrets.get(ServerBackend::kSessionService, item).isOk());
        // The screen's list, as the app keeps it listened to.
        size_t seen = 0;
        auto registration = backend.database().collection(tasks).addSnapshotListener(
            [&](const docdb::Result<docdb::QuerySnapshot>& r) {
                if (r.ok())
                    seen = r->size();
            });
        MK_TRY_COMPARE_WITH_TIMEOUT(seen, size_t(1), 10'000);
        ASSERT_EQ(m_server->stop(), 0);
        MK_TRY_VERIFY_WITH_TIMEOUT(!backend.remote().isConnected(), 10'000);
        backend.database().document(tasks + "/T2").set({{"title", docdb::Value("offline")}}, docdb::WriteCallback{});
        EXPECT_EQ(backend.remote().pendingWriteCount(), 1u);
        registration.remove();
    }

    {
        ServerBackend backend(connection, data.path(), &secrets);
        ASSERT_TRUE(backend.auth().currentUser()) << "the user must be there before any network answer";
        EXPECT_EQ(backend.auth().currentUser()->uid, "ann");
        AuthService service({&backend.auth(), &backend.functions(), nullptr, nullptr});
        MK_TRY_VERIFY_WITH_TIMEOUT(service.authState().isSignedIn(), 10'000);

        std::vector<docdb::QuerySnapshot> shown;
        auto registration = backend.database().collection(tasks).addSnapshotListener(
            [&](const docdb::Result<docdb::QuerySnapshot>& r) {
                if (r.ok())
                    shown.push_back(*r);
            });
        MK_TRY_VERIFY_WITH_TIMEOUT(!shown.empty() && shown.back().size() == 2, 10'000);
        backend.database().document(tasks + "/T3").set({{"title", docdb::Value("relaunched")}}, docdb::WriteCallback{});
        MK_TRY_VERIFY_WITH_TIMEOUT(shown.back().size() == 3, 10'000);

        startServer({}, port);
        MK_TRY_COMPARE_WITH_TIMEOUT(backend.remote().pendingWriteCount(), size_t(0), 30'000);
        const auto refreshed = wait(backend.auth().getIDTokenResult(true));
        ASSERT_TRUE(refreshed.ok()) << refreshed.error().toString().toStdString();
        const auto verified = m_mint->verifyIdToken(refreshed->token);
        ASSERT_TRUE(verified.ok());
        EXPECT_EQ(verified->uid, "ann");
        registration.remove();

        service.signOut();
        EXPECT_TRUE(secrets.get(ServerBackend::kSessionService, item).isNotFound());
    }

    ServerBackend relaunched(connection, data.path(), &secrets);
    EXPECT_FALSE(relaunched.auth().currentUser());
    AuthService service({&relaunched.auth(), &relaunched.functions(), nullptr, nullptr});
    MK_TRY_VERIFY_WITH_TIMEOUT(service.authState().kind == AuthState::Kind::signedOut, 10'000);

    auto reader = signedInBackend("ann");
    const auto all = wait(reader->database().collection(tasks).get());
    ASSERT_TRUE(all.ok()) << all.error().toString().toStdString();
    EXPECT_EQ(all->size(), size_t(3)) << "the writes made offline reached the server";
}
