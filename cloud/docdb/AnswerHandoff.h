#pragma once

#include <QObject>
#include <functional>
#include <mutex>

namespace mk::docdb {

// How an answer that arrives on another thread (a remote backend's
// connection) reaches a client on its own thread.
//
// Invariant: a call handed over from another thread is either queued on the
// live client or, once the client has begun to go away, dropped; the hand-off
// never touches a client that is being destroyed. The client closes it first
// thing in its destructor, under the same lock a hand-off holds while it
// queues, so no check can pass before the close and its queuing land after
// it; what was queued before is the client's to run or drop as it goes. A call
// from the client's own thread is still taken while its destructor runs (it
// hands over what it can), and nothing is taken once it has ended.
class AnswerHandoff {
public:
    // `post` runs on the client's thread and queues the call there.
    AnswerHandoff(QObject* client, std::function<void(std::function<void()>)> post)
        : m_client(client), m_post(std::move(post))
    {
    }
    AnswerHandoff(const AnswerHandoff&) = delete;
    AnswerHandoff& operator=(const AnswerHandoff&) = delete;

    // From any thread.
    void post(std::function<void()> fn);
    // First thing in the client's destructor: nothing from another thread is
    // handed over from now on.
    void close();
    // Last thing in it: nothing at all.
    void release();

private:
    std::mutex m_mutex;
    QObject* m_client;
    bool m_closed = false;
    std::function<void(std::function<void()>)> m_post;
};

} // namespace mk::docdb
