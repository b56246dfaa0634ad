#pragma once

#include "store/DecodedDocuments.h"

#include <QMap>
#include <QString>
#include <optional>

namespace mk {

// The published lists of the shared projects, keyed by project id, without
// `projectId`'s list; nothing when they hold none for it.
template <typename Record>
std::optional<QMap<QString, QList<Record>>> sharedListsWithout(const QMap<QString, QList<Record>>& published,
                                                               const QString& projectId)
{
    if (!published.contains(projectId))
        return std::nullopt;
    auto lists = published;
    lists.remove(projectId);
    return lists;
}

// Takes one shared project's listened delivery into `decoded`, also while the
// project's view is withheld, since the listener's next changes build on it.
// Gives the published lists that follow: with the project's list laid out by
// `order`, or, while withheld, without it; nothing when they stay as they are.
template <typename Record, typename Order>
std::optional<QMap<QString, QList<Record>>>
sharedListsAfter(const QMap<QString, QList<Record>>& published, const QString& projectId, bool withheld,
                 DecodedDocuments<Record>& decoded, const docdb::QuerySnapshot& snapshot, const Clock& clock,
                 Order order)
{
    decoded.take(snapshot, clock);
    if (withheld)
        return sharedListsWithout(published, projectId);
    QList<Record> list = decoded.inOrderOf(snapshot);
    order(list);
    auto lists = published;
    lists.insert(projectId, std::move(list));
    return lists;
}

} // namespace mk
