#pragma once

#include "models/FriendRequest.h"

#include <QMap>
#include <QString>
#include <compare>
#include <map>

namespace mk {

// Which query a set of friend requests came from: the query by one of the
// user's ids, or the one by the user's e-mail address (there is only one).
struct FriendRequestQuerySource {
    enum class Kind { userId, email };
    Kind kind = Kind::email;
    QString id; // only for userId

    static FriendRequestQuerySource byUserId(const QString& id) { return {Kind::userId, id}; }
    static FriendRequestQuerySource byEmail() { return {Kind::email, {}}; }

    friend bool operator==(const FriendRequestQuerySource&, const FriendRequestQuerySource&) = default;
    friend bool operator<(const FriendRequestQuerySource& a, const FriendRequestQuerySource& b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.id < b.id;
    }
};

// Requests by request id.
using FriendRequestMap = QMap<QString, FriendRequest>;
// One map per query source.
using FriendRequestCache = std::map<FriendRequestQuerySource, FriendRequestMap>;

} // namespace mk
