/*
 * Sets up one engine on the fixture's own clock, in memory, on a file or on a given storage, and
 * hands out clients that share it. Both constructors install the access rules and fault hooks
 * before they create the first client. The fixture owns the clients, so the references it returns
 * last until it is destroyed. The stored...() methods bypass the clients and ask the engine for
 * its raw documents.
 */
#include "testkit/cloud/docdb/TestDatabase.h"

#include "access/AccessRules.h"
#include "cloud/docdb/ValueCodec.h"

#include <QCoreApplication>

namespace mk::docdb::testkit {

TestDatabase::TestDatabase(const QString& file)
{
    if (file.isEmpty()) {
        m_engine = Engine::inMemory(m_clock);
    } else {
        auto opened = Engine::open(file, m_clock);
        if (!opened.ok())
            qFatal("cannot open the test database: %s", qPrintable(opened.error().message));
        m_engine = *opened;
    }
    m_engine->setRules(AccessRules::ownTrees());
    m_engine->setFaultHooks(m_faults);
    m_admin = std::make_unique<Database>(m_engine);
    m_admin->setAdministrator(true);
}

TestDatabase::TestDatabase(std::unique_ptr<DocumentStorage> storage)
{
    auto opened = Engine::open(std::move(storage), m_clock);
    if (!opened.ok())
        qFatal("cannot open the test database: %s", qPrintable(opened.error().message));
    m_engine = *opened;
    m_engine->setRules(AccessRules::ownTrees());
    m_engine->setFaultHooks(m_faults);
    m_admin = std::make_unique<Database>(m_engine);
    m_admin->setAdministrator(true);
}

TestDatabase::~TestDatabase()
{
    // Clients go before the engine, fault hooks and clock, which are members and outlive this
    // body.
    m_clients.clear();
    m_admin.reset();
}

Database& TestDatabase::signIn(const QString& uid, std::optional<QString> legacyUid, std::optional<QString> email)
{
    // Each client has its own heap allocation, so earlier references stay valid as the container
    // grows.
    auto& db = m_clients.emplace_back(std::make_unique<Database>(m_engine));
    db->setCaller(CallerIdentity{uid, std::move(legacyUid), std::move(email)});
    return *db;
}

Database& TestDatabase::signedOut()
{
    return *m_clients.emplace_back(std::make_unique<Database>(m_engine));
}

std::vector<Database*> TestDatabase::signIn(const QStringList& uids)
{
    std::vector<Database*> out;
    for (const QString& uid : uids)
        out.push_back(&signIn(uid));
    return out;
}

std::optional<QByteArray> TestDatabase::storedBytes(const QString& path) const
{
    auto raw = m_engine->rawDocument(ResourcePath::parse(path));
    // A failed read and an absent document both come back as nullopt.
    return raw.ok() ? *raw : std::nullopt;
}

std::optional<Map> TestDatabase::stored(const QString& path) const
{
    const auto bytes = storedBytes(path);
    if (!bytes)
        return std::nullopt;
    auto decoded = codec::decodeDocument(*bytes);
    // Bytes that do not decode also give nullopt; storedBytes() tells that case from an absent
    // document.
    return decoded.ok() ? std::optional<Map>(*decoded) : std::nullopt;
}

QStringList TestDatabase::storedPaths() const
{
    QStringList out;
    auto all = m_engine->rawDocuments();
    if (all.ok())
        for (const auto& [path, bytes] : *all)
            out << path;
    return out;
}

void settle(int rounds)
{
    // Work run in one round may queue more, which a later round picks up. Nothing here waits for
    // timers that are not yet due.
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace mk::docdb::testkit
