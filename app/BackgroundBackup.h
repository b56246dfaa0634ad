#pragma once

#include "app/DatabaseBackups.h"
#include "cloud/docdb/Error.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace mk {

// The day's copy of the task database, taken on a thread of its own so
// neither a launch nor the window ever waits for it. One copy at a time;
// what it ends with is reported on the thread that owns this object.
class BackgroundBackup final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const docdb::Status&)>;

    BackgroundBackup(QString dataFolder, Done done, QObject* parent = nullptr);
    // Stops a running copy and waits for its thread: the earlier copies stay.
    ~BackgroundBackup() override;

    bool running() const;
    using Holds = DatabaseBackups::Holds;
    // Starts the copy unless one is running already.
    void start(const QDateTime& now, bool refresh, Holds holds = Holds::readable);
    // At quit: a running copy may finish, then today's copy is refreshed,
    // all within `bound`; whatever is still running then is stopped.
    // Returns once no copy runs.
    void refreshWithin(const QDateTime& now, std::chrono::milliseconds bound, Holds holds = Holds::readable);
    // Stops a running copy and waits for its thread.
    void stop();

    // Called after every step of every copy (tests slow or break copies
    // here); empty in the shipped program.
    static void setStepHook(std::function<docdb::Status(std::stop_token)> hook);

private:
    // Joins a finished copy's thread and reports it.
    void collect();
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

    QString m_dataFolder;
    Done m_done;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::optional<docdb::Status> m_result;
    std::jthread m_thread;
};

} // namespace mk
