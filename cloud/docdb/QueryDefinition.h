#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/FieldPath.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"

#include <optional>
#include <vector>

namespace mk::docdb {

enum class Direction { ascending, descending };

struct Filter {
    enum class Op { equal, arrayContains };
    FieldPath field;
    Op op = Op::equal;
    Value value;
};

struct OrderBy {
    FieldPath field;
    Direction direction = Direction::ascending;
};

// What a query asks of one collection. Without an order the result is in
// document-id order; a document lacking an order-by field is left out.
struct QueryDefinition {
    ResourcePath collection;
    std::vector<Filter> filters;
    std::vector<OrderBy> orderBy;
    std::optional<qint64> limit;
    // An error found while building the query (a bad field path); running
    // the query reports it.
    std::optional<Error> error;

    bool matches(const DocumentRecord& doc) const;
    // Strict weak order of matching documents, ties broken by id in the
    // direction of the last order-by.
    bool less(const DocumentRecord& a, const DocumentRecord& b) const;
    // Sorts matching documents and applies the limit.
    std::vector<DocumentSnapshot> arrange(std::vector<std::shared_ptr<const DocumentRecord>> docs) const;
};

} // namespace mk::docdb
