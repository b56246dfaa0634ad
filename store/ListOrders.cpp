/*
 * Sorts lists in place, turning TextUtil's three-way comparisons into the strict less-than a
 * stable sort needs by testing for a negative result.
 */
#include "store/ListOrders.h"

#include "platform/TextUtil.h"

namespace mk {

void ListOrders::templatesBySortOrderThenName(QList<TaskTemplate>& templates)
{
    std::stable_sort(templates.begin(), templates.end(), [](const TaskTemplate& a, const TaskTemplate& b) {
        // Names decide only between equal sortOrder values: (1, "b") goes before (2, "a"), but
        // after (1, "a").
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return TextUtil::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
}

void ListOrders::templatesByName(QList<TaskTemplate>& templates)
{
    std::stable_sort(templates.begin(), templates.end(), [](const TaskTemplate& a, const TaskTemplate& b) {
        return TextUtil::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
}

void ListOrders::friendsByName(QList<Friend>& friends)
{
    std::stable_sort(friends.begin(), friends.end(), [](const Friend& a, const Friend& b) {
        return TextUtil::canonicalCompare(a.displayName, b.displayName) < 0;
    });
}

} // namespace mk
