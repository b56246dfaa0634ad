#pragma once

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"

#include <functional>

namespace mk::docdb {

// A collection's rows decoded one by one for a caller that takes each in
// the storage's order: the first state of a listener that keeps no copy.
//
// When the storage may be read from any thread, its rows are stepped on a
// thread of their own while the caller's thread decodes and takes the ones
// already read: reading the file and the decoding then overlap instead of
// adding up. Only the raw bytes cross between the threads, in a few reused
// buffers; each row's fields are made, used and freed on the caller's
// thread, which keeps them in its own caches and its own allocator.
//
// Invariant: whichever way it runs, the caller takes exactly the rows the
// storage visits, in the order it visits them, each once and on the
// caller's own thread, a row that does not decode in its place; a storage
// error comes after every row visited before it; and at most a bounded
// number of rows wait decoded or undecoded between the storage and the
// caller.
namespace rowStream {

struct Row {
    QString id;
    ResourcePath path;
    Result<Map> data;
    qint64 version = 0;
    qint64 createTime = 0;
    qint64 updateTime = 0;
};

using Take = std::function<void(Row& row)>;

// Rows stepped, decoded and taken on the calling thread.
Status decodedHere(DocumentStorage& storage, const ResourcePath& collection, const Take& take);
// The same with the stepping on a thread of its own.
Status steppedAside(DocumentStorage& storage, const ResourcePath& collection, const Take& take);

// Rows per batch handed between the threads.
constexpr qsizetype batchRows = 256;

} // namespace rowStream
} // namespace mk::docdb
