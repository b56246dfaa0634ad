/*
 * Maps each item's key to the id of its registered interface, so that repeated questions meet the
 * same object and the destructor can unregister and delete them all.
 */
#include "ui/components/CachedChildrenAccessible.h"

namespace mk {

CachedChildrenAccessible::~CachedChildrenAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* CachedChildrenAccessible::cachedChild(int key,
                                                            const std::function<QAccessibleInterface*()>& make) const
{
    if (auto it = m_children.constFind(key); it != m_children.cend())
        return QAccessible::accessibleInterface(*it);
    QAccessibleInterface* child = make();
    // Registering hands the child to Qt's cache, so make() must return a new object, freed later
    // through its id.
    m_children.insert(key, QAccessible::registerAccessibleInterface(child));
    return child;
}

int CachedChildrenAccessible::keyOf(const QAccessibleInterface* child) const
{
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    return -1;
}

} // namespace mk
