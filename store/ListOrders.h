#pragma once

#include "models/Friend.h"
#include "models/TaskTemplate.h"

#include <QList>
#include <algorithm>

namespace mk {

// The fixed orders of the store's published lists. Every sort is stable, so
// ties keep the order of the snapshot (document-id order).
class ListOrders {
public:
    ListOrders() = delete;

    // By sortOrder ascending: projects, groups and notes.
    template <typename T>
    static void bySortOrder(QList<T>& list)
    {
        std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.sortOrder < b.sortOrder; });
    }

    // By sortOrder, then by name in the user's locale ignoring case.
    static void templatesBySortOrderThenName(QList<TaskTemplate>& templates);
    // By name in the user's locale ignoring case.
    static void templatesByName(QList<TaskTemplate>& templates);
    // By display name in plain code-point order of the NFC forms (upper case
    // before lower case).
    static void friendsByName(QList<Friend>& friends);
};

} // namespace mk
