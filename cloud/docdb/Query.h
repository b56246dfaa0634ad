#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/ListenerRegistration.h"
#include "cloud/docdb/QueryDefinition.h"

#include <QCoro/QCoroTask>

namespace mk::docdb {

class Database;

// A query on one collection, bound to a client. Builders return a new query;
// a bad field path or limit makes the query fail when it runs.
class Query {
public:
    Query() = default;
    Query(Database* database, QueryDefinition definition) : m_db(database), m_def(std::move(definition)) {}

    Query whereEqualTo(const QString& field, const Value& value) const;
    Query whereArrayContains(const QString& field, const Value& value) const;
    Query orderBy(const QString& field, Direction direction = Direction::ascending) const;
    Query limit(qint64 count) const;

    void get(QueryCallback done) const;
    QCoro::Task<Result<QuerySnapshot>> get() const;
    ListenerRegistration addSnapshotListener(QueryCallback listener) const;

    Database* database() const { return m_db; }
    const QueryDefinition& definition() const { return m_def; }

protected:
    Query withFilter(const QString& field, Filter::Op op, const Value& value) const;

    Database* m_db = nullptr;
    QueryDefinition m_def;
};

} // namespace mk::docdb
