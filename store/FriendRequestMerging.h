#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "store/FriendRequestQuerySource.h"

#include <QList>
#include <optional>

namespace mk {

class Clock;
class DiagnosticLog;

// Pure helpers behind the published friend-request lists and the names shown
// for requests.
class FriendRequestMerging {
public:
    FriendRequestMerging() = delete;

    // The pending requests among the documents of one query, by id; a later
    // document with the same id wins. A document that is no request is
    // skipped and logged.
    static FriendRequestMap parsedPendingFriendRequests(const std::vector<docdb::DocumentSnapshot>& documents,
                                                        DiagnosticLog& log, const Clock& clock);

    // Every request of every source once (the copy met first stays), newest
    // first; equal times keep the merged order.
    static QList<FriendRequest> mergedRequests(const FriendRequestCache& sources);

    // The part of an e-mail address before its at sign; nothing for a blank
    // text or one made only of at signs.
    static std::optional<QString> emailPrefix(const std::optional<QString>& email);

    // A display name worth showing: trimmed, not empty and not "unknown" in
    // any letter case.
    static std::optional<QString> meaningfulDisplayName(const std::optional<QString>& name);

    // Whether a failed write was refused by the access rules, judged by its
    // description as the hosted database words it.
    static bool isPermissionDeniedError(const QString& description);
};

} // namespace mk
