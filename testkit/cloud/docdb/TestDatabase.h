#pragma once

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/Engine.h"
#include "platform/Clock.h"
#include "testkit/cloud/docdb/FaultInjector.h"
#include "testkit/platform/FakeClock.h"

#include <QStringList>
#include <deque>
#include <memory>

namespace mk::docdb::testkit {

// One engine on a pinned clock with any number of clients, each signed in as
// its own user, plus an administrator client for fixtures and a look at the
// stored bytes beneath the API.
class TestDatabase {
public:
    // In memory unless a file is given.
    explicit TestDatabase(const QString& file = {});
    // On a storage of the caller's choosing (PostgreSQL, say).
    explicit TestDatabase(std::unique_ptr<DocumentStorage> storage);
    ~TestDatabase();

    FakeClock& clock() { return m_clock; }
    const std::shared_ptr<Engine>& engine() const { return m_engine; }
    FaultInjector& faults() { return *m_faults; }

    Database& admin() { return *m_admin; }
    // A new client signed in as the user.
    Database& signIn(const QString& uid, std::optional<QString> legacyUid = {}, std::optional<QString> email = {});
    // A new client with nobody signed in.
    Database& signedOut();
    // One client per uid, in order.
    std::vector<Database*> signIn(const QStringList& uids);

    // The stored document, decoded, or nullopt when absent (or damaged).
    std::optional<Map> stored(const QString& path) const;
    std::optional<QByteArray> storedBytes(const QString& path) const;
    QStringList storedPaths() const;

private:
    FakeClock m_clock;
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<FaultInjector> m_faults = std::make_shared<FaultInjector>();
    std::unique_ptr<Database> m_admin;
    std::deque<std::unique_ptr<Database>> m_clients;
};

// Lets posted deliveries and completions run.
void settle(int rounds = 5);

} // namespace mk::docdb::testkit
