#pragma once

#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace mk::server {

// Turns one session's answers, made on the engine's thread as values, into
// the text its socket sends, on a pool of threads shared by the sessions:
// encoding a large answer costs about as much as making it, and done where
// requests are handled it would hold up every other client's.
//
// Invariant: a session's answers reach its sink in the order they were
// made, one at a time, never after stop() returned; a small answer is never
// queued in the pool behind another session's large one (small ones go
// first), so a cheap request's answer waits for at most the encodings
// already running.
class AnswerEncoder {
public:
    using Sink = std::function<void(QString text, qint64 estimate)>;

    // Null `pool`: the process's global pool.
    AnswerEncoder(std::shared_ptr<QThreadPool> pool, Sink sink);
    ~AnswerEncoder();
    AnswerEncoder(const AnswerEncoder&) = delete;
    AnswerEncoder& operator=(const AnswerEncoder&) = delete;

    // From the thread that makes the answers. `estimate` travels with it to
    // the sink (see estimatedBytes).
    void encode(nlohmann::json message, qint64 estimate);
    // Nothing reaches the sink once this returns; an answer being handed to
    // it now is handed first. The estimates of the answers dropped unencoded.
    qint64 stop();

    // What the text of `message` will hold, about, counted as the session
    // counts it (UTF-16): cheap beside encoding it (no escaping, no copy).
    static qint64 estimatedBytes(const nlohmann::json& message);
    // Answers under this go ahead of larger ones in the pool.
    static constexpr qint64 kSmallBytes = 64 * 1024;

private:
    struct Queue;
    static void schedule(const std::shared_ptr<Queue>& queue, qint64 nextEstimate);
    // Encodes the oldest waiting answer and hands it on.
    static void drain(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<QThreadPool> m_pool;
    std::shared_ptr<Queue> m_queue;
};

} // namespace mk::server
