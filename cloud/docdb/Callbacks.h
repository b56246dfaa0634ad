#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"

#include <QStringList>
#include <any>
#include <concepts>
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
// Takes a row listener's first state. Its documents come in runs of
// neighbours, in the collection's order: `shape` turns a run into the
// caller's own form, and `take` takes the shaped runs one after another, in
// that order, on the listener's thread. A backend may shape several runs at
// once on threads of its own, so `shape` touches nothing but its run and
// what stays unchanged while the first state is handed over; the records
// live only for the call.
struct RowSink {
    using Run = std::vector<const DocumentRecord*>;
    using Shape = std::function<std::any(const Run& run)>;
    using Take = std::function<void(std::any& shaped)>;

    RowSink(Shape shapeRun, Take takeShaped) : shape(std::move(shapeRun)), take(std::move(takeShaped)) {}
    // Each record in turn, on the listener's thread.
    template <typename Each>
    requires std::invocable<Each&, const DocumentRecord&> RowSink(Each each)
        : shape([](const Run& run) {
              std::vector<DocumentRecord> copies;
              copies.reserve(run.size());
              for (const DocumentRecord* record : run)
                  copies.push_back(*record);
              return std::any(std::move(copies));
          }),
          take([each = std::move(each)](std::any& shaped) mutable {
              for (const DocumentRecord& record : std::any_cast<std::vector<DocumentRecord>&>(shaped))
                  each(record);
          })
    {
    }

    Shape shape;
    Take take;
};

// How set() treats the stored document: replace it whole (the default), or
// merge into it (nested maps merge, other values, arrays included, replace).
struct SetOptions {
    bool merging = false;
    static SetOptions merge() { return {true}; }
};

} // namespace mk::docdb
