#pragma once

#include "cloud/docdb/FaultHooks.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace mk::docdb {

// Failures and delays a test can arm on an engine. A fault names a path and
// applies to the first matching operation on that path or anywhere below it;
// each armed failure fires once.
class FaultInjector final : public FaultHooks {
public:
    // The next document read or query at or below the path fails.
    void failNextGet(const QString& path, Error error);
    // The next write (or batch or transaction) touching the path fails, and
    // nothing of it is applied.
    void failNextCommit(const QString& path, Error error);
    // The next listener attached at or below the path gets the error.
    void failNextListen(const QString& path, Error error);
    // Writes touching the path still apply and notify listeners, but their
    // completion waits until releaseCompletions for the path.
    void holdCompletions(const QString& path);
    void releaseCompletions(const QString& path);
    // The next `count` transaction commits find a conflict and re-run the body.
    void forceTransactionRetries(int count);
    // Disarms everything and releases held completions.
    void clear();

    // Engine side.
    std::optional<Error> takeGetFault(const ResourcePath& path) override;
    std::optional<Error> takeCommitFault(const std::vector<Mutation>& mutations) override;
    std::optional<Error> takeListenFault(const ResourcePath& path) override;
    bool takeTransactionRetry() override;
    bool isArmed() const override { return m_armed; }
    bool holdCompletion(const std::vector<Mutation>& mutations, std::function<void()> completion) override;

private:
    struct Armed {
        ResourcePath path;
        Error error;
    };
    struct Held {
        ResourcePath path;
        std::function<void()> completion;
    };
    template <typename Paths>
    static std::optional<Error> take(std::vector<Armed>& armed, const Paths& paths);

    std::mutex m_mutex;
    std::vector<Armed> m_get, m_commit, m_listen;
    std::vector<ResourcePath> m_holding;
    std::vector<Held> m_held;
    int m_transactionRetries = 0;
    // Whether anything is armed or held, read without the lock so the common
    // case costs nothing.
    std::atomic<bool> m_armed{false};
    void updateArmed();
};

} // namespace mk::docdb
