#include "store/ListChange.h"

#include <QHash>

namespace mk {

ListChange ListChange::then(const ListChange& later) const
{
    enum class Net { add, change, remove, none };
    QHash<QString, Net> net;
    QStringList order;
    const auto mark = [&](const QString& id, Net n) {
        auto it = net.find(id);
        if (it == net.end()) {
            net.insert(id, n);
            order.append(id);
            return;
        }
        // What the earlier change did to the id, then the later one.
        switch (n) {
        case Net::add: *it = *it == Net::remove ? Net::change : Net::add; break;
        case Net::change:
            if (*it == Net::remove || *it == Net::none)
                *it = Net::change;
            break;
        case Net::remove: *it = *it == Net::add ? Net::none : Net::remove; break;
        case Net::none: break;
        }
    };
    for (const ListChange* c : {this, &later}) {
        for (const QString& id : c->added)
            mark(id, Net::add);
        for (const QString& id : c->changed)
            mark(id, Net::change);
        for (const QString& id : c->removed)
            mark(id, Net::remove);
    }
    ListChange out;
    out.whole = whole || later.whole;
    for (const QString& id : order) {
        switch (net.value(id)) {
        case Net::add: out.added.append(id); break;
        case Net::change: out.changed.append(id); break;
        case Net::remove: out.removed.append(id); break;
        case Net::none: break;
        }
    }
    return out;
}

} // namespace mk
