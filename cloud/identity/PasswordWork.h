#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <map>

namespace mk {

// Password hashing for the identity stand-in, away from the thread that
// serves every other client: a scrypt check takes tens of milliseconds and
// 16 MiB, and on the event loop each one held up everybody's requests.
// Work runs on a small pool of its own; its continuation runs on this
// object's thread once the work is done, and never leaves that thread. Only
// so many jobs may wait: past that, start() refuses and the caller answers
// "try again".
class PasswordWork : public QObject {
    Q_OBJECT
public:
    explicit PasswordWork(int maxThreads, int maxWaiting, QObject* parent = nullptr);
    // Jobs not started yet are dropped; running ones are waited for, and
    // their results are never delivered.
    ~PasswordWork() override;

    // `work` runs on a pool thread (it should share nothing but its own
    // copies and its result), then `then` here. False, and nothing runs,
    // when maxWaiting jobs are running or waiting.
    bool start(std::function<void()> work, std::function<void()> then);
    int busy() const { return int(m_then.size()); }

private:
    void finish(quint64 job);

    QThreadPool m_pool;
    int m_maxWaiting;
    quint64 m_nextJob = 0;
    std::map<quint64, std::function<void()>> m_then;
};

} // namespace mk
