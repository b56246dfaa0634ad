// The engine as a whole: opening it on its storage, its rules and the
// triggers' observer, backups and the raw views tests use.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/Storage.h"

namespace mk::docdb {

// An empty `lastVersion` leaves m_lastVersion at 0 with m_lastVersionRead false, which keeps "not
// read yet" apart from a storage whose newest version really is 0.
Engine::Engine(std::unique_ptr<DocumentStorage> storage, const Clock& clock, std::optional<qint64> lastVersion)
    : m_storage(std::move(storage)),
      m_clock(clock),
      m_lastVersion(lastVersion.value_or(0)),
      m_lastVersionRead(lastVersion.has_value())
{
}

Engine::~Engine() = default;

Result<std::shared_ptr<Engine>> Engine::open(const QString& file, const Clock& clock, OpenCheck check)
{
    auto storage = Storage::open(file, check);
    if (!storage.ok())
        return storage.error();
    return open(std::unique_ptr<DocumentStorage>(std::move(*storage)), clock);
}

Result<std::shared_ptr<Engine>> Engine::open(std::unique_ptr<DocumentStorage> storage, const Clock& clock)
{
    // On a storage no other process writes, only a commit needs the newest
    // sequence, and finding it reads past every stored document: the first
    // commit reads it (readLastVersionLocked), not every launch.
    std::optional<qint64> last;
    // A shared storage may already hold other processes' commits; starting from 0 would make the
    // engine take those old commits for news.
    if (storage->isShared()) {
        auto newest = storage->lastVersion();
        if (!newest.ok())
            return newest.error();
        last = *newest;
    }
    auto indexed = storage->indexedFields();
    if (!indexed.ok())
        return indexed.error();
    // The constructor is private, so std::make_shared cannot reach it. The engine must be owned by
    // a shared_ptr for shared_from_this to work.
    std::shared_ptr<Engine> engine(new Engine(std::move(storage), clock, last));
    // Needs no lock, since nobody else holds the engine yet. Entries (rooms, =name) and (rooms,
    // [tags) become one key, rooms, with both fields in its list.
    for (const auto& f : *indexed)
        engine->m_indexed[f.collection].append(f.field);
    return engine;
}

std::shared_ptr<Engine> Engine::inMemory(const Clock& clock)
{
    auto engine = open(QString(), clock);
    // There is no Result to carry an error here, so a failed open ends the process.
    if (!engine.ok())
        qFatal("cannot create an in-memory document database: %s", qPrintable(engine.error().message));
    return *engine;
}

Status Engine::backupTo(const QString& file)
{
    // Held for the whole copy, so commits and reads wait until it is done.
    std::lock_guard lock(m_mutex);
    return m_storage->backupTo(file);
}

void Engine::setRules(Rules rules)
{
    // Only swaps the rules under the lock: attached listeners are not judged again here, but at
    // their next delivery.
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
}

void Engine::setCommitObserver(std::function<bool(const ResourcePath&)> wants, CommitObserver observer)
{
    std::lock_guard lock(m_mutex);
    // Both hooks are set or both are empty: if either argument is missing, the two are cleared.
    // This line must come first, because the next one moves `observer` away.
    m_commitWants = observer && wants ? std::move(wants) : nullptr;
    m_commitObserver = m_commitWants ? std::move(observer) : nullptr;
}

Result<std::optional<QByteArray>> Engine::rawDocument(const ResourcePath& path)
{
    if (!path.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(path.toString()));
    std::lock_guard lock(m_mutex);
    auto row = m_storage->load(path.parentString(), path.lastSegment());
    if (!row.ok())
        return row.error();
    // A missing document is an empty optional, not an error; the bytes are returned without
    // decoding.
    return *row ? std::optional<QByteArray>((*row)->data) : std::nullopt;
}

Result<std::vector<std::pair<QString, QByteArray>>> Engine::rawDocuments()
{
    std::lock_guard lock(m_mutex);
    return m_storage->dump();
}

Result<std::vector<QString>> Engine::documentPathsUnder(const ResourcePath& document)
{
    if (!document.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(document.toString()));
    std::lock_guard lock(m_mutex);
    // The slash keeps siblings out: rooms/r1/ matches rooms/r1/notes/n1, but neither
    // rooms/r10/notes/n1 nor rooms/r1 itself.
    return m_storage->pathsUnder(document.toString() + QLatin1Char('/'));
}

} // namespace mk::docdb
