/*
 * Keeps one net effect per id and updates it as each later change arrives, so the combined change
 * is read off in one pass over the ids.
 */
#include "store/ListChangeCombiner.h"

namespace mk {

void ListChangeCombiner::mark(const QString& id, Net n)
{
    auto it = m_net.find(id);
    if (it == m_net.end()) {
        m_net.insert(id, n);
        m_order.append(id);
        return;
    }
    // What the changes before did to the id, then this one.
    switch (n) {
    // An id removed and then added again existed before the run and exists after it, so it nets to
    // a change.
    case Net::add: *it = *it == Net::remove ? Net::change : Net::add; break;
    case Net::change:
        if (*it == Net::remove || *it == Net::none)
            *it = Net::change;
        break;
    // An add followed by a remove cancels out; the id keeps its place in m_order in case a later
    // change names it.
    case Net::remove: *it = *it == Net::add ? Net::none : Net::remove; break;
    case Net::none: break;
    }
}

void ListChangeCombiner::add(const ListChange& later)
{
    m_whole = m_whole || later.whole;
    for (const QString& id : later.added)
        mark(id, Net::add);
    for (const QString& id : later.changed)
        mark(id, Net::change);
    for (const QString& id : later.removed)
        mark(id, Net::remove);
}

ListChange ListChangeCombiner::combined() const
{
    ListChange out;
    out.whole = m_whole;
    for (const QString& id : m_order) {
        switch (m_net.value(id)) {
        case Net::add: out.added.append(id); break;
        case Net::change: out.changed.append(id); break;
        case Net::remove: out.removed.append(id); break;
        case Net::none: break;
        }
    }
    return out;
}

} // namespace mk
