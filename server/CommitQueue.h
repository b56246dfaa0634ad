#pragma once

#include "cloud/docdb/Engine.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace mk::server {

// The commits of every session of a server, applied together: commits that
// arrive while the engine's thread is busy wait here and go to the database as
// one group (see Engine::commitGroup), so under load many writes cost the
// database round trips of one instead of falling further behind. Each
// commit's answer is posted to its session after the deliveries it caused.
//
// Its thread is the engine's: the sessions' workers live there, and it is
// called from there only.
class CommitQueue : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const docdb::Status& status, bool conflict)>;

    explicit CommitQueue(std::shared_ptr<docdb::Engine> engine, QObject* parent = nullptr);

    // Queues a commit; `done` runs on `session`'s thread unless it is gone.
    void add(docdb::Engine::CommitRequest request, QObject* session, Done done);
    // Commits what waits now: a session calls it before a request that must
    // see its earlier commits.
    void flush();

private:
    struct Waiting {
        QPointer<QObject> session;
        Done done;
    };
    std::shared_ptr<docdb::Engine> m_engine;
    std::vector<docdb::Engine::CommitRequest> m_requests;
    std::vector<Waiting> m_waiting;
    bool m_scheduled = false;
};

} // namespace mk::server
