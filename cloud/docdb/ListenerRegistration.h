#pragma once

#include <QtGlobal>
#include <memory>

namespace mk::docdb {

class DatabaseBackend;
struct ListenerFlag;

// A live listener. remove() stops deliveries at once (even ones already on
// their way) and may be called any number of times. Dropping the object does
// not remove the listener, as with the hosted database's client.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(std::weak_ptr<DatabaseBackend> backend, quint64 id, std::shared_ptr<ListenerFlag> flag);

    void remove();
    // Whether deliveries may still arrive (false after remove() or an error).
    bool isActive() const;

private:
    std::weak_ptr<DatabaseBackend> m_backend;
    quint64 m_id = 0;
    std::shared_ptr<ListenerFlag> m_flag;
};

} // namespace mk::docdb
