#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ResourcePath.h"

#include <any>
#include <functional>
#include <utility>
#include <vector>

namespace mk::docdb {

// A collection's rows decoded and shaped, run by run, for a caller that
// takes the runs in the storage's order: the first state of a listener that
// keeps no copy.
//
// When the storage may be read from any thread, its rows are stepped on a
// thread of their own and decoded and shaped on two more, while the
// caller's thread takes the shaped runs: reading the file, decoding and
// shaping then overlap instead of adding up. A run's documents are made,
// shaped and freed on the thread that shapes it; only what the shaping made
// reaches the caller's thread, so the decoded fields never cross threads.
//
// Invariant: whichever way it runs, the caller takes every row the storage
// visits exactly once, in the order it visits them, on the caller's own
// thread (a row that does not decode as unreadable, in its run); a storage
// error comes after every row visited before it; and at most a bounded
// number of rows wait between the storage and the caller.
namespace rowStream {

// Consecutive rows, shaped.
struct ShapedRun {
    // What the sink's shape made of the run's records; empty when none
    // decoded.
    std::any shaped;
    // Each decoded record's id and version, in order.
    std::vector<std::pair<QString, qint64>> rows;
    // The rows that did not decode, in order.
    std::vector<std::pair<ResourcePath, Error>> unreadable;
};

using TakeRun = std::function<void(ShapedRun& run)>;

// Rows stepped, decoded, shaped and taken on the calling thread.
Status shapedHere(DocumentStorage& storage, const ResourcePath& collection, const RowSink::Shape& shape,
                  const TakeRun& take);
// The same with the stepping and the shaping on threads of their own.
Status shapedAside(DocumentStorage& storage, const ResourcePath& collection, const RowSink::Shape& shape,
                   const TakeRun& take);

// Rows per run.
constexpr qsizetype runRows = 256;

} // namespace rowStream
} // namespace mk::docdb
