/*
 * Builds queries step by step and passes the finished definition to the database's backend to run
 * or listen to. Each step works on a copy, so one base query can branch into several without them
 * affecting each other. A bad step does not stop the chain: its error travels in m_def until the
 * backend gets it. Running or listening goes through m_db, which must be set, and a
 * default-constructed query has none.
 */
#include "cloud/docdb/Query.h"

#include "cloud/docdb/CallbackAwaiter.h"
#include "cloud/docdb/Database.h"

namespace mk::docdb {

Query Query::withFilter(const QString& field, Filter::Op op, const Value& value) const
{
    Query q = *this;
    auto path = FieldPath::parse(field);
    // A failed step adds no filter and overwrites an earlier error; a later good step does not
    // clear it.
    if (!path.ok())
        q.m_def.error = path.error();
    else if (value.containsSentinel())
        q.m_def.error = Error::invalidArgument(QStringLiteral("A query cannot compare with a field value sentinel."));
    else
        q.m_def.filters.push_back({*path, op, value});
    return q;
}

Query Query::whereEqualTo(const QString& field, const Value& value) const
{
    return withFilter(field, Filter::Op::equal, value);
}

Query Query::whereArrayContains(const QString& field, const Value& value) const
{
    return withFilter(field, Filter::Op::arrayContains, value);
}

Query Query::orderBy(const QString& field, Direction direction) const
{
    Query q = *this;
    auto path = FieldPath::parse(field);
    if (!path.ok())
        q.m_def.error = path.error();
    else
        q.m_def.orderBy.push_back({*path, direction});
    return q;
}

Query Query::limit(qint64 count) const
{
    Query q = *this;
    // Zero is accepted, and a second call replaces the first limit.
    if (count < 0)
        q.m_def.error = Error::invalidArgument(QStringLiteral("A query limit must not be negative."));
    else
        q.m_def.limit = count;
    return q;
}

void Query::get(QueryCallback done) const
{
    m_db->backend()->runQuery(m_db->access(), m_def, m_db->readAnswer<Result<QuerySnapshot>>(std::move(done)));
}

namespace {

QCoro::Task<Result<QuerySnapshot>> queryTask(Query query)
{
    // The lambda holds its own copy, so it does not refer to the Query the task was started from.
    return awaitCallback<Result<QuerySnapshot>>([query](std::function<void(Result<QuerySnapshot>)> done) {
        query.get([done](const Result<QuerySnapshot>& r) { done(r); });
    });
}

} // namespace

QCoro::Task<Result<QuerySnapshot>> Query::get() const
{
    return queryTask(*this);
}

ListenerRegistration Query::addSnapshotListener(QueryCallback listener) const
{
    auto flag = std::make_shared<ListenerFlag>();
    // Backend and registration share one flag, so both see the same active state.
    const quint64 id = m_db->backend()->listenQuery(m_db->link(), m_def, flag, std::move(listener));
    return ListenerRegistration(m_db->backend(), id, flag);
}

} // namespace mk::docdb
