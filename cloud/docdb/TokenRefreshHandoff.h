#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace mk::docdb {

// A token refresh the connection needs done on the client's thread, where
// the authentication client lives. It runs there once, from that thread's
// event loop: no call of the client's waits on the connection, so the loop
// is always free to run it.
class TokenRefreshHandoff : public std::enable_shared_from_this<TokenRefreshHandoff> {
public:
    using Refresh = std::function<void()>;

    // On `context`'s thread. `refresh` runs on that thread and makes the
    // token current before it returns; none: reconnects need no refresh. A
    // request still waiting is let go, so the connection attaches at once.
    // Once cleared, nothing is posted to the old context any more.
    void set(QObject* context, Refresh refresh);
    // On the connection's thread: asks for the refresh; `done` is called
    // after it ran (on the client's thread). Replaces a request not yet served.
    void request(std::function<void()> done);

private:
    void serve();

    std::mutex m_mutex;
    QObject* m_context = nullptr;
    Refresh m_refresh;
    std::function<void()> m_done; // requested, not yet served
};

} // namespace mk::docdb
