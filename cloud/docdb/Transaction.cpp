#include "cloud/docdb/Transaction.h"

#include "cloud/docdb/Database.h"

namespace mk::docdb {

Result<DocumentSnapshot> Transaction::get(const DocumentReference& ref)
{
    if (!m_mutations.empty()) {
        Error error = Error::invalidArgument(QStringLiteral("A transaction must read before it writes."));
        m_error = error;
        return error;
    }
    Result<DocumentSnapshot> result = Error::noResult();
    if (m_prefetched) {
        const auto it = m_prefetched->find(ref.path().toString());
        if (it == m_prefetched->end()) {
            // Read before the next attempt; this one is let go.
            m_missing.push_back(ref.path());
            return Error::unavailable(QStringLiteral("The document has not been read yet."));
        }
        result = it->second;
    } else {
        result = m_db->engine()->get(m_db->access(), ref.path());
    }
    if (!result.ok()) {
        m_error = result.error();
        return result;
    }
    const bool seen = std::any_of(m_reads.begin(), m_reads.end(), [&](const auto& r) { return r.path == ref.path(); });
    if (!seen)
        m_reads.push_back({ref.path(), result->version()});
    return result;
}

Transaction& Transaction::set(const DocumentReference& ref, const Map& data, SetOptions options)
{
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
