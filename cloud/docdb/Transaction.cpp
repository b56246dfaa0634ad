/*
 * Gathers what one transaction attempt reads and writes, without applying any write here. Reads
 * come from the prefetched map when there is one, otherwise from the engine, and leave their
 * versions in m_reads. Writes queue up in call order in m_mutations, and the first of them ends
 * the reading phase. A failed read is also kept in m_error.
 */
#include "cloud/docdb/Transaction.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"

namespace mk::docdb {

Result<DocumentSnapshot> Transaction::read(const DocumentReference& ref)
{
    if (!m_mutations.empty())
        return Error::invalidArgument(QStringLiteral("A transaction must read before it writes."));
    if (m_prefetched) {
        const auto it = m_prefetched->find(ref.path().toString());
        if (it == m_prefetched->end()) {
            // Read before the next attempt; this one is let go.
            m_missing.push_back(ref.path());
            return Error::unavailable(QStringLiteral("The document has not been read yet."));
        }
        return it->second;
    }
    return m_db->engine()->get(m_db->access(), ref.path());
}

void Transaction::noteRead(const ResourcePath& path, qint64 version)
{
    // The first version noted for a path stays: reading it at version 5 and again at 7 leaves 5 in
    // m_reads.
    const bool seen = std::any_of(m_reads.begin(), m_reads.end(), [&](const auto& r) { return r.path == path; });
    if (!seen)
        m_reads.push_back({path, version});
}

Result<DocumentSnapshot> Transaction::get(const DocumentReference& ref)
{
    Result<DocumentSnapshot> result = read(ref);
    if (!result.ok()) {
        // Kept even if the caller ignores the result; a later successful read does not clear it.
        m_error = result.error();
        return result;
    }
    noteRead(ref.path(), result->version());
    return result;
}

Result<std::optional<DocumentSnapshot>> Transaction::getIfReadable(const DocumentReference& ref)
{
    Result<DocumentSnapshot> result = read(ref);
    if (!result.ok() && result.error().code == ErrorCode::permissionDenied && m_mutations.empty()) {
        // A refusal counts as a read, with kRefused in place of a version, and leaves m_error
        // untouched.
        noteRead(ref.path(), ReadVersion::kRefused);
        return std::optional<DocumentSnapshot>();
    }
    if (!result.ok()) {
        m_error = result.error();
        return result.error();
    }
    // Must precede the return, which moves the snapshot out of the result.
    noteRead(ref.path(), result->version());
    return std::optional<DocumentSnapshot>(std::move(*result));
}

Transaction& Transaction::set(const DocumentReference& ref, const Map& data, SetOptions options)
{
    // Nothing is merged here: two writes to one document stay two entries.
    m_mutations.push_back({Mutation::Kind::set, ref.path(), data, options.merging});
    return *this;
}

Transaction& Transaction::update(const DocumentReference& ref, const Map& fields)
{
    m_mutations.push_back({Mutation::Kind::update, ref.path(), fields, false});
    return *this;
}

Transaction& Transaction::deleteDocument(const DocumentReference& ref)
{
    m_mutations.push_back({Mutation::Kind::remove, ref.path(), {}, false});
    return *this;
}

} // namespace mk::docdb
