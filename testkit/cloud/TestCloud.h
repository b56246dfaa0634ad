#pragma once

#include "cloud/auth/Auth.h"
#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/functions/Functions.h"
#include "cloud/functions/FunctionsServer.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"

#include <QStringList>
#include <deque>
#include <memory>

namespace mk::cloud::testkit {

// One simulated user: its authentication client and the database and
// functions clients that act for whoever it has signed in.
struct CloudClient {
    std::unique_ptr<auth::Auth> auth;
    std::unique_ptr<docdb::Database> database;
    std::unique_ptr<functions::Functions> functions;

    QString uid() const;
};

// The whole embedded backend on a pinned clock (a database, in memory unless
// a file is given, an authentication server with a key of its own, and the
// functions server), with any number of users signed in through real custom
// tokens. For tests of flows between users.
class TestCloud {
public:
    explicit TestCloud(const QString& databaseFile = {});
    ~TestCloud();
    TestCloud(const TestCloud&) = delete;
    TestCloud& operator=(const TestCloud&) = delete;

    FakeClock& clock() { return m_clock; }
    const std::shared_ptr<docdb::Engine>& engine() const { return m_engine; }
    const std::shared_ptr<auth::AuthServer>& authServer() const { return m_authServer; }
    functions::FunctionsServer& functionsServer() { return *m_functionsServer; }
    // For fixtures: bypasses the access rules.
    docdb::Database& admin() { return *m_admin; }

    // A new client signed in as `uid` with a custom token carrying `claims`
    // (e.g. "email", "legacy_uid", "name"). Returns once signed in; a refused
    // sign-in stops the test program.
    CloudClient& signIn(const QString& uid, const docdb::Map& claims = {});
    // One client per uid, in order.
    std::vector<CloudClient*> signIn(const QStringList& uids);
    // A new client with nobody signed in.
    CloudClient& signedOut();

private:
    CloudClient& addClient();

    FakeClock m_clock;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<functions::FunctionsServer> m_functionsServer;
    std::unique_ptr<docdb::Database> m_admin;
    std::deque<CloudClient> m_clients;
};

} // namespace mk::cloud::testkit
