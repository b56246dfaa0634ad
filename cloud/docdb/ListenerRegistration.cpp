/*
 * Ends a listener through a flag shared with its deliveries and a weak reference to the backend.
 */
#include "cloud/docdb/ListenerRegistration.h"

#include "cloud/docdb/DatabaseBackend.h"

namespace mk::docdb {

ListenerRegistration::ListenerRegistration(std::weak_ptr<DatabaseBackend> backend, quint64 id,
                                           std::shared_ptr<ListenerFlag> flag)
    : m_backend(std::move(backend)), m_id(id), m_flag(std::move(flag))
{
}

void ListenerRegistration::remove()
{
    if (!m_flag)
        return;
    // Cleared before the backend is asked, so it takes effect even when the backend is gone.
    m_flag->active = false;
    if (auto backend = m_backend.lock())
        backend->removeListener(m_id);
}

bool ListenerRegistration::isActive() const
{
    return m_flag && m_flag->active;
}

} // namespace mk::docdb
