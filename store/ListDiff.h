#pragma once

#include "store/ListChange.h"

#include <QHash>
#include <QList>

namespace mk {

// What turned one published list into the next, by record id: added,
// changed (same id, other content) and removed ids in list order. The same
// content in another order is a change of the whole list.
template <typename Record>
ListChange listChangeBetween(const QList<Record>& before, const QList<Record>& after)
{
    ListChange change;
    if (before.isEmpty()) {
        change.added.reserve(after.size());
        for (const Record& r : after)
            change.added << r.id;
        return change;
    }
    QHash<QString, const Record*> old;
    old.reserve(before.size());
    for (const Record& r : before)
        old.insert(r.id, &r);
    for (const Record& r : after) {
        auto it = old.find(r.id);
        if (it == old.end()) {
            change.added << r.id;
            continue;
        }
        if (**it != r)
            change.changed << r.id;
        old.erase(it);
    }
    for (const Record& r : before)
        if (old.contains(r.id))
            change.removed << r.id;
    if (change.isEmpty() && before != after)
        change.whole = true;
    return change;
}

} // namespace mk
