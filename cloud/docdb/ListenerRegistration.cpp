#include "cloud/docdb/ListenerRegistration.h"

#include "cloud/docdb/Engine.h"

namespace mk::docdb {

ListenerRegistration::ListenerRegistration(std::weak_ptr<Engine> engine, quint64 id, std::shared_ptr<ListenerFlag> flag)
    : m_engine(std::move(engine)), m_id(id), m_flag(std::move(flag))
{
}

void ListenerRegistration::remove()
{
    if (!m_flag)
        return;
    m_flag->active = false;
    if (auto engine = m_engine.lock())
        engine->removeListener(m_id);
}

bool ListenerRegistration::isActive() const
{
    return m_flag && m_flag->active;
}

} // namespace mk::docdb
