/*
 * Builds a complete backend in the test's process and hands out clients for it. The constructor
 * sets up the engine, the authentication server and then the functions server, which needs both.
 * Each client gets its own Auth, and its database and functions clients take their identity from
 * that Auth, while all clients share the servers and the engine. A setup or sign-in step that
 * fails ends the program through qFatal, so callers have no errors to check.
 */
#include "testkit/cloud/TestCloud.h"

#include "access/AccessRules.h"

#include <QCoro/QCoroTask>

namespace mk::cloud::testkit {

QString CloudClient::uid() const
{
    // An empty uid means nobody is signed in.
    const auto user = auth->currentUser();
    return user ? user->uid : QString();
}

TestCloud::TestCloud(const QString& databaseFile)
{
    if (databaseFile.isEmpty()) {
        m_engine = docdb::Engine::inMemory(m_clock);
    } else {
        auto opened = docdb::Engine::open(databaseFile, m_clock);
        if (!opened.ok())
            qFatal("cannot open the test database: %s", qPrintable(opened.error().message));
        m_engine = *opened;
    }
    // Each user's own tree, as the app's rules have it; a test of the
    // shared trees sets all of them.
    m_engine->setRules(AccessRules::ownTrees());
    auto key = P256PrivateKey::generate();
    if (!key)
        qFatal("cannot generate the test signing key");
    m_authServer = std::make_shared<auth::AuthServer>(*key, auth::AuthServer::defaultProjectId, m_clock);
    m_functionsServer = std::make_shared<functions::FunctionsServer>(m_authServer, m_engine);
    // Works on the same engine as the clients, so fixtures written here land in the database they
    // use.
    m_admin = std::make_unique<docdb::Database>(m_engine);
    m_admin->setAdministrator(true);
}

TestCloud::~TestCloud()
{
    // Clients before the servers and the engine they use.
    m_clients.clear();
    // The authentication server, the engine and the clock are released after this body, in reverse
    // order of declaration, so the clock goes last.
    m_admin.reset();
    m_functionsServer.reset();
}

CloudClient& TestCloud::addClient()
{
    // A deque does not move its elements when it grows at the end, so references and pointers
    // handed out earlier stay valid until the TestCloud is destroyed.
    CloudClient& client = m_clients.emplace_back();
    client.auth = std::make_unique<auth::Auth>(m_authServer, m_clock);
    client.database = std::make_unique<docdb::Database>(m_engine);
    client.database->setIdentityProvider(client.auth->identityProvider());
    // Holds a plain pointer to the client's Auth. CloudClient declares auth first, so it is
    // destroyed after the two members that use it.
    client.functions = std::make_unique<functions::Functions>(m_functionsServer, client.auth.get());
    return client;
}

CloudClient& TestCloud::signIn(const QString& uid, const docdb::Map& claims)
{
    const auto token = m_authServer->createCustomToken(uid, claims);
    if (!token.ok())
        qFatal("cannot make a custom token for %s: %s", qPrintable(uid), qPrintable(token.error().toString()));
    CloudClient& client = addClient();
    // Blocks while an event loop runs, so the sign-in can complete inside this call.
    const auto user = QCoro::waitFor(client.auth->signInWithCustomToken(*token));
    if (!user.ok())
        qFatal("cannot sign in %s: %s", qPrintable(uid), qPrintable(user.error().toString()));
    return client;
}

std::vector<CloudClient*> TestCloud::signIn(const QStringList& uids)
{
    std::vector<CloudClient*> out;
    // A uid listed twice gives two separate clients.
    for (const QString& uid : uids)
        out.push_back(&signIn(uid));
    return out;
}

CloudClient& TestCloud::signedOut()
{
    return addClient();
}

} // namespace mk::cloud::testkit
