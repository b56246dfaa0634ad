/*
 * Tests arm faults, holds and retries here, and the engine asks for them through the take
 * functions and holdCompletion as it works. One mutex guards all the lists, and each change to
 * them ends with updateArmed, which refreshes the atomic flag the engine side reads before it
 * bothers to lock. Held completions are moved out under the lock but run after it is released.
 */
#include "testkit/cloud/docdb/FaultInjector.h"

#include <algorithm>

namespace mk::docdb {

void FaultInjector::failNextGet(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    // Faults armed for the same path queue up: each matching read uses one, in the order they were
    // armed.
    m_get.push_back({ResourcePath::parse(path), std::move(error)});
    updateArmed();
}

void FaultInjector::failNextCommit(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    m_commit.push_back({ResourcePath::parse(path), std::move(error)});
    updateArmed();
}

void FaultInjector::failNextListen(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    m_listen.push_back({ResourcePath::parse(path), std::move(error)});
    updateArmed();
}

void FaultInjector::holdCompletions(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_holding.push_back(ResourcePath::parse(path));
    updateArmed();
}

void FaultInjector::releaseCompletions(const QString& path)
{
    // Release goes by the exact path given to holdCompletions. A hold on a collection is not
    // lifted by naming a document inside it.
    const ResourcePath p = ResourcePath::parse(path);
    std::vector<std::function<void()>> release;
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_holding, p);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->path == p) {
                release.push_back(std::move(it->completion));
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
        updateArmed();
    }
    // Run without the lock, since a completion may call back into this object and std::mutex
    // cannot be locked twice by one thread.
    for (auto& completion : release)
        completion();
}

void FaultInjector::forceTransactionRetries(int count)
{
    std::lock_guard lock(m_mutex);
    // Replaces any count left over from before; it does not add to it.
    m_transactionRetries = count;
    updateArmed();
}

void FaultInjector::clear()
{
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        m_get.clear();
        m_commit.clear();
        m_listen.clear();
        m_holding.clear();
        m_transactionRetries = 0;
        held.swap(m_held);
        updateArmed();
    }
    for (auto& h : held)
        h.completion();
}

namespace {

// These two overloads let take search a list of paths and a list of mutations with the same code.
const ResourcePath& pathOf(const ResourcePath& p)
{
    return p;
}

const ResourcePath& pathOf(const Mutation& m)
{
    return m.path;
}

} // namespace

void FaultInjector::updateArmed()
{
    // The caller must hold m_mutex, because this reads every list.
    m_armed = !m_get.empty() || !m_commit.empty() || !m_listen.empty() || !m_holding.empty() || !m_held.empty() ||
              m_transactionRetries > 0;
}

template <typename Paths>
std::optional<Error> FaultInjector::take(std::vector<Armed>& armed, const Paths& paths)
{
    // The oldest armed fault wins, whatever the order of the paths. With faults on A and then B, a
    // commit touching B and then A gets A's error, and B's stays armed for a later commit.
    for (auto it = armed.begin(); it != armed.end(); ++it) {
        for (const auto& item : paths) {
            if (it->path.isPrefixOf(pathOf(item))) {
                Error error = std::move(it->error);
                armed.erase(it);
                return error;
            }
        }
    }
    return std::nullopt;
}

std::optional<Error> FaultInjector::takeGetFault(const ResourcePath& path)
{
    // A quick way out when nothing at all is armed; otherwise the lists are examined again under
    // the lock.
    if (!m_armed)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto error = take(m_get, std::vector<ResourcePath>{path});
    updateArmed();
    return error;
}

std::optional<Error> FaultInjector::takeCommitFault(const std::vector<Mutation>& mutations)
{
    if (!m_armed)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto error = take(m_commit, mutations);
    updateArmed();
    return error;
}

std::optional<Error> FaultInjector::takeListenFault(const ResourcePath& path)
{
    if (!m_armed)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto error = take(m_listen, std::vector<ResourcePath>{path});
    updateArmed();
    return error;
}

bool FaultInjector::takeTransactionRetry()
{
    if (!m_armed)
        return false;
    std::lock_guard lock(m_mutex);
    // The flag may be set for some other fault, so the count needs its own check. After
    // forceTransactionRetries(2) this function returns true twice and then false.
    if (m_transactionRetries <= 0)
        return false;
    --m_transactionRetries;
    updateArmed();
    return true;
}

bool FaultInjector::holdCompletion(const std::vector<Mutation>& mutations, std::function<void()> completion)
{
    if (!m_armed)
        return false;
    std::lock_guard lock(m_mutex);
    for (const auto& holding : m_holding)
        for (const auto& m : mutations)
            if (holding.isPrefixOf(m.path)) {
                // Stored under the path of the hold, not of the mutation, because
                // releaseCompletions compares with that. Returning at once ensures the completion
                // is moved only once, even if several holds match.
                m_held.push_back({holding, std::move(completion)});
                updateArmed();
                return true;
            }
    // Nothing was kept, so running the completion remains the caller's task.
    return false;
}

} // namespace mk::docdb
