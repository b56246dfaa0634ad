#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/ResourcePath.h"

#include <functional>
#include <optional>
#include <vector>

namespace mk::docdb {

// Where a test's fault injector plugs into the engine: failures to return
// instead of doing the operation, transaction conflicts to fake, completions
// to hold back. The shipped program installs none, so every operation runs as
// asked and the checks cost one null test.
class FaultHooks {
public:
    virtual ~FaultHooks() = default;

    // A failure for the next read or query at the path, if one is armed.
    virtual std::optional<Error> takeGetFault(const ResourcePath& path) = 0;
    // A failure for a write touching these mutations' paths; nothing of the
    // write is applied.
    virtual std::optional<Error> takeCommitFault(const std::vector<Mutation>& mutations) = 0;
    virtual std::optional<Error> takeListenFault(const ResourcePath& path) = 0;
    // Whether the transaction commit about to run must find a conflict.
    virtual bool takeTransactionRetry() = 0;
    // Whether anything is armed or held at all; read on every write, so cheap.
    virtual bool isArmed() const = 0;
    // Keeps the completion when a touched path is held; false when it must
    // run now.
    virtual bool holdCompletion(const std::vector<Mutation>& mutations, std::function<void()> completion) = 0;
};

} // namespace mk::docdb
