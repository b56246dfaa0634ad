#pragma once

#include <QStringList>

namespace mk {

// What one emission of a published list changed, by id, so a screen can
// update its rows instead of rebuilding them. `whole` means the list was
// replaced without a record of what changed: redraw it all.
struct ListChange {
    QStringList added;
    QStringList changed;
    QStringList removed;
    bool whole = false;

    // This change followed by a later one, as one change.
    ListChange then(const ListChange& later) const;

    bool isEmpty() const { return !whole && added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
    friend bool operator==(const ListChange&, const ListChange&) = default;
};

} // namespace mk
