#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mk::docdb {

// The one-shot reads a client has asked its backend for and not heard back
// on. Each is answered exactly once: by the backend, or, when the client goes
// away first, by the closer it was held with. A coroutine awaiting a read the
// network never answers would otherwise stay suspended, its frame never
// freed. Shared with the backend's callbacks, which may run on another
// thread and outlive the client.
class UnansweredReads {
public:
    // Holds a read; `close` answers it for a client that is going away.
    quint64 hold(std::function<void()> close);
    // Whether the read was still held: only then may its answer be delivered.
    bool take(quint64 id);
    // Every read still held; none can be taken afterwards.
    std::vector<std::function<void()>> takeAll();

private:
    std::mutex m_mutex;
    std::map<quint64, std::function<void()>> m_held;
    quint64 m_next = 0;
};

} // namespace mk::docdb
