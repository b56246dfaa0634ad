#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"
#include "platform/Timestamp.h"

#include <optional>

namespace mk::docdb {

// One write as a client asked for it, sentinels still unresolved.
struct Mutation {
    enum class Kind { set, update, remove };
    Kind kind = Kind::set;
    ResourcePath path;
    // For set: the fields. For update: dotted field paths to values.
    Map data;
    // A set that merges into the stored document instead of replacing it.
    bool merge = false;
};

// Checks what can be checked without the stored document: a document path,
// valid field paths, sentinels only where they may appear.
Status validateMutation(const Mutation& mutation);

// The document after a validated mutation, given the document before it
// (nullptr when missing); nullopt when the mutation deletes it. `now` resolves
// server timestamps. An update of a missing document fails with notFound.
// The mutation's data may be taken (a plain set hands it over without a
// copy); its path and kind stay as they were.
Result<std::optional<Map>> applyMutation(const Map* current, Mutation&& mutation, Timestamp now);

} // namespace mk::docdb
