#pragma once

#include "store/ListChange.h"

#include <QHash>
#include <QList>
#include <QObject>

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

// Publishes a list with what changed in it: sets both and emits the list's
// change signal, but only when the list differs from the one held.
template <typename Owner, typename Record>
void publishList(Owner* owner, QList<Record>& field, ListChange& change, QList<Record> value, void (Owner::*changed)())
{
    if (field == value)
        return;
    change = listChangeBetween(field, value);
    field = std::move(value);
    emit(owner->*changed)();
}

} // namespace mk
