#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace mk::docdb {

// A token refresh the connection needs done on the client's thread, where
// the authentication client lives. It starts there once, from that thread's
// event loop, and answers when the server did: neither thread waits for the
// other, nor for the network.
class TokenRefreshHandoff : public std::enable_shared_from_this<TokenRefreshHandoff> {
public:
    // Calls the function it is given (on its thread) once the token is
    // current, a new one handed to the connection before.
    using Refresh = std::function<void(std::function<void()> done)>;

    // On `context`'s thread. `refresh` runs on that thread; none: reconnects
    // need no refresh. A request still waiting is let go, so the connection
    // attaches at once. Once cleared, nothing is posted to the old context
    // any more.
    void set(QObject* context, Refresh refresh);
    // On the connection's thread: asks for the refresh; `done` is called
    // once it answered (on the client's thread). Replaces a request not yet
    // served.
    void request(std::function<void()> done);

private:
    void serve();

    std::mutex m_mutex;
    QObject* m_context = nullptr;
    Refresh m_refresh;
    std::function<void()> m_done; // requested, not yet served
};

} // namespace mk::docdb
