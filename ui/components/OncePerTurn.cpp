#include "ui/components/OncePerTurn.h"

namespace mk {

OncePerTurn::OncePerTurn(QObject* context, std::function<void()> block) : m_context(context), m_block(std::move(block))
{
    Q_ASSERT(m_context && m_block);
}

void OncePerTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    // A run settled early leaves this call with nothing to do.
    QMetaObject::invokeMethod(
        m_context, [this] { settle(); }, Qt::QueuedConnection);
}

void OncePerTurn::settle() const
{
    if (!m_pending)
        return;
    m_pending = false;
    m_block();
}

} // namespace mk
