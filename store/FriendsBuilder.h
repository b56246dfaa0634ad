#pragma once

#include "cloud/docdb/Value.h"
#include "models/Friend.h"

#include <QList>
#include <QStringList>
#include <map>

namespace mk {

// Friendship documents by document id.
using FriendshipDocuments = std::map<QString, docdb::Map>;

// Derives the friends list from the friendship documents of every friendship
// query.
class FriendsBuilder {
public:
    FriendsBuilder() = delete;

    // One friend per other user (the earliest friendship wins), sorted by
    // name; `now` stands in for a missing creation time.
    static QList<Friend> build(const std::map<QString, FriendshipDocuments>& documentsByQueryId,
                               const QStringList& myIds, Timestamp now);
};

} // namespace mk
