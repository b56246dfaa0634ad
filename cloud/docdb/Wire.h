#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/QueryDefinition.h"
#include "cloud/docdb/Value.h"

#include <nlohmann/json.hpp>

namespace mk::docdb::wire {

// The JSON form in which documents, writes and queries travel between the
// server and remote clients. Every type keeps its identity (an integer is
// never read back as a double, a timestamp never as a number):
//   null, true/false, "text", [array], {"i": int64}, {"d": double or
//   "NaN"/"Infinity"/"-Infinity"}, {"t": microseconds}, {"y": base64 bytes},
//   {"m": {field: value}}, {"$": sentinel kind, "v": [operands]}.
// Decoders check everything they read and answer malformed input with an
// invalidArgument error, never a crash; nesting deeper than the stored form
// allows is refused.
nlohmann::json fromValue(const Value& value);
Result<Value> toValue(const nlohmann::json& json);
nlohmann::json fromMap(const Map& map);
Result<Map> toMap(const nlohmann::json& json);

nlohmann::json fromMutation(const Mutation& mutation);
Result<Mutation> toMutation(const nlohmann::json& json);

nlohmann::json fromQuery(const QueryDefinition& query);
Result<QueryDefinition> toQuery(const nlohmann::json& json);

// A document as read: its path, and when it exists its data, version and times.
nlohmann::json fromSnapshot(const DocumentSnapshot& snapshot);
Result<DocumentSnapshot> toSnapshot(const nlohmann::json& json);

// A query's result or a listener's delivery: the documents and, for a
// delivery, the changes from the previous one. A delivery after the first
// may leave the documents out (`withDocuments` false): the receiver applies
// the changes to the list it holds, so a write to a large collection costs
// its own size on the wire, not the collection's.
nlohmann::json fromQuerySnapshot(const QuerySnapshot& snapshot, bool withDocuments = true);
Result<QuerySnapshot> toQuerySnapshot(const nlohmann::json& json);
// A delivery without documents applied to the previous list; an error when
// the changes do not fit it.
Result<QuerySnapshot> applyDelivery(const std::vector<DocumentSnapshot>& previous, const nlohmann::json& json);

nlohmann::json fromError(const Error& error);
Error toError(const nlohmann::json& json);

} // namespace mk::docdb::wire
