#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"

#include <functional>

namespace mk::docdb {

// Completion callbacks run on the thread of the client that started the
// operation, after every listener delivery the operation caused.
using WriteCallback = std::function<void(const Status&)>;
using DocumentCallback = std::function<void(const Result<DocumentSnapshot>&)>;
using QueryCallback = std::function<void(const Result<QuerySnapshot>&)>;

// How set() treats the stored document: replace it whole (the default), or
// merge into it (nested maps merge, other values, arrays included, replace).
struct SetOptions {
    bool merging = false;
    static SetOptions merge() { return {true}; }
};

} // namespace mk::docdb
