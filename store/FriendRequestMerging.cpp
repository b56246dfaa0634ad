/*
 * Turns friend request documents into the list to show and cleans up names and error texts.
 * Documents are first parsed into a map of pending requests by id, and such maps, kept per source,
 * are then merged into one list. The functions hold no state, so each result depends on the
 * arguments alone.
 */
#include "store/FriendRequestMerging.h"

#include "diagnostics/DiagnosticLog.h"
#include "platform/TextUtil.h"

#include <QSet>
#include <algorithm>

namespace mk {

FriendRequestMap
FriendRequestMerging::parsedPendingFriendRequests(const std::vector<docdb::DocumentSnapshot>& documents,
                                                  DiagnosticLog& log, const Clock& clock)
{
    FriendRequestMap out;
    for (const docdb::DocumentSnapshot& doc : documents) {
        auto request = FriendRequest::from(doc.data(), clock);
        if (!request) {
            log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                    QStringLiteral("friend_request_parse_failed docId=") + doc.id());
            continue;
        }
        if (request->status != FriendRequestStatus::pending)
            continue;
        out.insert(request->id, std::move(*request));
    }
    return out;
}

QList<FriendRequest> FriendRequestMerging::mergedRequests(const FriendRequestCache& sources)
{
    QList<FriendRequest> out;
    QSet<QString> seen;
    for (const auto& [source, requests] : sources) {
        for (const FriendRequest& request : requests) {
            // When several sources hold the same id, the first one in map order wins.
            if (seen.contains(request.id))
                continue;
            seen.insert(request.id);
            out.append(request);
        }
    }
    // Newest first; the stable sort keeps requests with equal times in source order.
    std::stable_sort(out.begin(), out.end(),
                     [](const FriendRequest& a, const FriendRequest& b) { return b.createdAt < a.createdAt; });
    return out;
}

std::optional<QString> FriendRequestMerging::emailPrefix(const std::optional<QString>& email)
{
    if (!email)
        return std::nullopt;
    const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*email);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Empty pieces are skipped: "ann@home" gives "ann", "@home" gives "home", and "@" alone gives
    // nothing.
    const QStringList pieces = trimmed.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.first();
}

std::optional<QString> FriendRequestMerging::meaningfulDisplayName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*name);
    // The placeholder "unknown", in any case, counts as no name.
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return trimmed;
}

bool FriendRequestMerging::isPermissionDeniedError(const QString& description)
{
    const QString lower = description.toLower();
    // A plain word match on the lower-cased text, so either word is enough.
    return lower.contains(QLatin1String("permission")) || lower.contains(QLatin1String("insufficient"));
}

} // namespace mk
