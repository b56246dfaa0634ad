/*
 * Turns the friendship documents of several queries into one sorted friends list. Documents are
 * first merged by id, then each is read from the side that is not the user's, and entries for the
 * same person collapse into one. The readers at the top treat a field of the wrong type like a
 * missing one, so a malformed document is skipped or given fallback values.
 */
#include "store/FriendsBuilder.h"

#include "store/ListOrders.h"

#include <QHash>

namespace mk {

namespace {

QString stringAt(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

// Keeps "absent" apart from "empty": a missing name becomes "Unknown" in build, a stored empty one
// stays empty.
std::optional<QString> optionalStringAt(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    const QString* s = v ? v->asString() : nullptr;
    return s ? std::optional<QString>(*s) : std::nullopt;
}

// One element that is not text voids the whole list; otherwise "a", 5, "b" would pass as a pair.
QStringList userIdsOf(const docdb::Map& data)
{
    const docdb::Value* v = data.value(QStringLiteral("userIds"));
    const docdb::Array* array = v ? v->asArray() : nullptr;
    if (!array)
        return {};
    QStringList out;
    for (const docdb::Value& element : *array) {
        const QString* s = element.asString();
        if (!s)
            return {};
        out.append(*s);
    }
    return out;
}

} // namespace

QList<Friend> FriendsBuilder::build(const std::map<QString, FriendshipDocuments>& documentsByQueryId,
                                    const QStringList& myIds, Timestamp now)
{
    // A document met under several query ids counts once; the first stays.
    FriendshipDocuments merged;
    for (const auto& [queryId, documents] : documentsByQueryId)
        for (const auto& [docId, data] : documents)
            merged.emplace(docId, data);

    QList<Friend> friends;
    QHash<QString, qsizetype> slotOf;
    for (const auto& [docId, data] : merged) {
        if (userIdsOf(data).size() != 2)
            continue;
        const QString user1 = stringAt(data, QStringLiteral("user1Id"));
        const QString user2 = stringAt(data, QStringLiteral("user2Id"));
        QString side;
        if (myIds.contains(user1))
            side = QStringLiteral("user2");
        else if (myIds.contains(user2))
            side = QStringLiteral("user1");
        else
            continue;
        Friend f;
        f.id = docId;
        f.userId = stringAt(data, side + QStringLiteral("Id"));
        if (f.userId.isEmpty())
            continue;
        f.displayName = optionalStringAt(data, side + QStringLiteral("Name")).value_or(QStringLiteral("Unknown"));
        f.email = optionalStringAt(data, side + QStringLiteral("Email"));
        const docdb::Value* created = data.value(QStringLiteral("createdAt"));
        f.addedAt = (created ? created->asTimestamp() : std::nullopt).value_or(now);

        auto it = slotOf.constFind(f.userId);
        if (it == slotOf.constEnd()) {
            // The size before the append is the index the new friend is about to get.
            slotOf.insert(f.userId, friends.size());
            friends.append(std::move(f));
        } else if (f.addedAt < friends[*it].addedAt) {
            // Replacing in place keeps the indexes in slotOf valid. On equal times the entry met
            // first stays.
            friends[*it] = std::move(f);
        }
    }
    // Sorting comes last because it moves entries away from the indexes in slotOf.
    ListOrders::friendsByName(friends);
    return friends;
}

} // namespace mk
