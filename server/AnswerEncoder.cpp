#include "server/AnswerEncoder.h"

namespace mk::server {

using json = nlohmann::json;

struct AnswerEncoder::Queue {
    std::mutex mutex;
    std::deque<std::pair<json, qint64>> waiting;
    // A pool task drains the queue: at most one at a time, so the order holds.
    bool draining = false;
    // Held while the sink is called, so stop() waits for a call under way.
    std::mutex sinkMutex;
    Sink sink;
    QThreadPool* pool = nullptr;
    // The estimate of the answer taken off the queue and not handed on yet.
    qint64 inFlight = 0;
};

AnswerEncoder::AnswerEncoder(std::shared_ptr<QThreadPool> pool, Sink sink)
    : m_pool(std::move(pool)), m_queue(std::make_shared<Queue>())
{
    m_queue->sink = std::move(sink);
    m_queue->pool = m_pool ? m_pool.get() : QThreadPool::globalInstance();
}

AnswerEncoder::~AnswerEncoder()
{
    stop();
}

qint64 AnswerEncoder::stop()
{
    // First the sink, so an answer being handed on now is either handed on
    // (and no longer in flight) or never will be (and counted dropped).
    std::lock_guard sinkLock(m_queue->sinkMutex);
    m_queue->sink = nullptr;
    std::lock_guard lock(m_queue->mutex);
    qint64 dropped = std::exchange(m_queue->inFlight, 0);
    for (const auto& [message, estimate] : m_queue->waiting)
        dropped += estimate;
    m_queue->waiting.clear();
    return dropped;
}

void AnswerEncoder::encode(json message, qint64 estimate)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->waiting.emplace_back(std::move(message), estimate);
        if (std::exchange(m_queue->draining, true))
            return;
    }
    schedule(m_queue, estimate);
}

void AnswerEncoder::schedule(const std::shared_ptr<Queue>& queue, qint64 nextEstimate)
{
    // The task keeps the queue: the encoder may go while it runs.
    queue->pool->start([queue] { drain(queue); }, nextEstimate < kSmallBytes ? 1 : 0);
}

void AnswerEncoder::drain(const std::shared_ptr<Queue>& queue)
{
    std::pair<json, qint64> next;
    {
        std::lock_guard lock(queue->mutex);
        if (queue->waiting.empty()) {
            queue->draining = false;
            return;
        }
        next = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        queue->inFlight = next.second;
    }
    QString text = QString::fromStdString(next.first.dump(-1, ' ', false, json::error_handler_t::replace));
    // Let go here, not on the engine's thread.
    next.first = json();
    {
        std::lock_guard sinkLock(queue->sinkMutex);
        if (queue->sink) {
            queue->sink(std::move(text), next.second);
            std::lock_guard lock(queue->mutex);
            queue->inFlight = 0;
        }
    }
    // One answer a task: a session whose answers keep coming does not keep
    // a thread, and another's small answer goes ahead of its next large one.
    std::lock_guard lock(queue->mutex);
    if (queue->waiting.empty()) {
        queue->draining = false;
        return;
    }
    schedule(queue, queue->waiting.front().second);
}

qint64 AnswerEncoder::estimatedBytes(const json& message)
{
    qint64 chars = 0;
    // Depth-first without recursion: a deep answer cannot use up the stack.
    std::vector<const json*> left{&message};
    while (!left.empty()) {
        const json* value = left.back();
        left.pop_back();
        switch (value->type()) {
        case json::value_t::object:
            chars += 2;
            for (auto it = value->begin(); it != value->end(); ++it) {
                chars += qint64(it.key().size()) + 4;
                left.push_back(&it.value());
            }
            break;
        case json::value_t::array:
            chars += 2;
            for (const json& item : *value) {
                chars += 1;
                left.push_back(&item);
            }
            break;
        case json::value_t::string: chars += qint64(value->get_ref<const std::string&>().size()) + 2; break;
        default: chars += 8;
        }
    }
    return chars * qint64(sizeof(QChar));
}

} // namespace mk::server
