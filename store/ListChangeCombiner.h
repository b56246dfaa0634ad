#pragma once

#include "store/ListChange.h"

#include <QHash>

namespace mk {

// Folds a run of changes into one, as `ListChange::then` applied in turn
// would, in time proportional to the ids involved: a bulk action that edits
// a thousand tasks one by one must not re-walk everything gathered so far
// at every edit.
class ListChangeCombiner {
public:
    void add(const ListChange& later);
    // Everything added so far, as one change; ids in the order first seen.
    ListChange combined() const;
    bool isEmpty() const { return m_order.isEmpty() && !m_whole; }

private:
    enum class Net { add, change, remove, none };
    void mark(const QString& id, Net n);

    QHash<QString, Net> m_net;
    QStringList m_order;
    bool m_whole = false;
};

} // namespace mk
