/*
 * Collects set, update and delete calls as a list of mutations in call order, then hands the whole
 * list to the database in one commit. Two writes to one document stay two entries.
 */
#include "cloud/docdb/WriteBatch.h"

#include "cloud/docdb/CallbackAwaiter.h"
#include "cloud/docdb/Database.h"

namespace mk::docdb {

WriteBatch& WriteBatch::set(const DocumentReference& ref, const Map& data, SetOptions options)
{
    m_mutations.push_back(Mutation{Mutation::Kind::set, ref.path(), data, options.merging});
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& ref, const Map& fields)
{
    m_mutations.push_back({Mutation::Kind::update, ref.path(), fields, false});
    return *this;
}

WriteBatch& WriteBatch::deleteDocument(const DocumentReference& ref)
{
    m_mutations.push_back({Mutation::Kind::remove, ref.path(), {}, false});
    return *this;
}

void WriteBatch::commit(WriteCallback done)
{
    m_db->commit(std::move(m_mutations), std::move(done));
    m_mutations.clear();
}

namespace {

QCoro::Task<Status> commitTask(Database* db, std::vector<Mutation> mutations)
{
    return awaitCallback<Status>([db, mutations = std::move(mutations)](std::function<void(Status)> done) {
        db->commit(mutations, [done](const Status& s) { done(s); });
    });
}

} // namespace

QCoro::Task<Status> WriteBatch::commit()
{
    // The list leaves the batch before the task is made, so the task holds its own mutations and
    // only the database pointer must stay valid. Clearing gives the moved-from vector a definite
    // empty state for reuse.
    auto mutations = std::move(m_mutations);
    m_mutations.clear();
    return commitTask(m_db, std::move(mutations));
}

} // namespace mk::docdb
