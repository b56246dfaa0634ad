/*
 * Keeps lists of armed errors, held completions and a retry count, which tests set and the code
 * under test consumes through the take methods and holdCompletion. One mutex guards all of it, and
 * held completions are run only after that mutex is released.
 */
#include "cloud/docdb/testing/FaultInjector.h"

#include <algorithm>

namespace mk::docdb {

void FaultInjector::failNextGet(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    m_get.push_back({ResourcePath::parse(path), std::move(error)});
}

void FaultInjector::failNextCommit(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    m_commit.push_back({ResourcePath::parse(path), std::move(error)});
}

void FaultInjector::failNextListen(const QString& path, Error error)
{
    std::lock_guard lock(m_mutex);
    m_listen.push_back({ResourcePath::parse(path), std::move(error)});
}

// The hold stays in force for later completions too, until releaseCompletions gets an equal path
// or clear is called.
void FaultInjector::holdCompletions(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_holding.push_back(ResourcePath::parse(path));
}

void FaultInjector::releaseCompletions(const QString& path)
{
    // Matching here is by equality with the path given to holdCompletions, not by prefix.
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
    }
    // Run in the order they were held and without the lock, so a completion can call the injector
    // again without deadlocking.
    for (auto& completion : release)
        completion();
}

void FaultInjector::forceTransactionRetries(int count)
{
    // Replaces the remaining count instead of adding to it.
    std::lock_guard lock(m_mutex);
    m_transactionRetries = count;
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
        // Held completions are swapped out, not dropped, so their callers still get an answer.
        held.swap(m_held);
    }
    for (auto& h : held)
        h.completion();
}

// The caller must hold the mutex. The earliest armed fault whose path is a prefix of one of the
// paths wins and is removed, so each fault fires once and a commit of several paths uses up at
// most one.
std::optional<Error> FaultInjector::take(std::vector<Armed>& armed, const std::vector<ResourcePath>& paths)
{
    for (auto it = armed.begin(); it != armed.end(); ++it) {
        for (const auto& path : paths) {
            if (it->path.isPrefixOf(path)) {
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
    std::lock_guard lock(m_mutex);
    return take(m_get, {path});
}

std::optional<Error> FaultInjector::takeCommitFault(const std::vector<ResourcePath>& paths)
{
    std::lock_guard lock(m_mutex);
    return take(m_commit, paths);
}

std::optional<Error> FaultInjector::takeListenFault(const ResourcePath& path)
{
    std::lock_guard lock(m_mutex);
    return take(m_listen, {path});
}

bool FaultInjector::takeTransactionRetry()
{
    std::lock_guard lock(m_mutex);
    // After a count of 2, this method answers true, true, then false; a negative count acts as
    // zero.
    if (m_transactionRetries <= 0)
        return false;
    --m_transactionRetries;
    return true;
}

bool FaultInjector::holdCompletion(const std::vector<ResourcePath>& paths, std::function<void()> completion)
{
    std::lock_guard lock(m_mutex);
    for (const auto& holding : m_holding)
        for (const auto& path : paths)
            if (holding.isPrefixOf(path)) {
                // Stored under the hold's path, not the document's. With holds on a, then a/b, a
                // completion for a/b waits for the release of a.
                m_held.push_back({holding, std::move(completion)});
                return true;
            }
    return false;
}

} // namespace mk::docdb
