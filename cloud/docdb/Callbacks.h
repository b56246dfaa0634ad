#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace mk::docdb {

// Completion callbacks run on the thread of the client that started the
// operation, after every listener delivery the operation caused.
using WriteCallback = std::function<void(const Status&)>;
using DocumentCallback = std::function<void(const Result<DocumentSnapshot>&)>;
using QueryCallback = std::function<void(const Result<QuerySnapshot>&)>;

// A delivery of a row listener (Engine::listenRows): the documents of its
// collection that changed since the previous delivery, in id order, each as
// it is now (a removal names the document, without data). The first
// delivery follows the rows handed over while the listener attached, and
// carries what was written after them.
struct RowDelivery {
    bool first = false;
    std::vector<DocumentChange> changes;
    // The collection's documents that cannot be decoded, as the caller may
    // hear of them; named in every delivery.
    QStringList unreadable;
};
using RowCallback = std::function<void(const Result<RowDelivery>&)>;
// Takes one stored document of a row listener's first state; the record
// lives only for the call.
using RowSink = std::function<void(const DocumentRecord&)>;

// How set() treats the stored document: replace it whole (the default), or
// merge into it (nested maps merge, other values, arrays included, replace).
struct SetOptions {
    bool merging = false;
    static SetOptions merge() { return {true}; }
};

} // namespace mk::docdb
