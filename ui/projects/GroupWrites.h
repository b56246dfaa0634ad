#pragma once

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/DocumentReference.h"
#include "models/NamedGroup.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"

#include <optional>

namespace mk::GroupWrites {

// The writes of the group prompts, the same for project and template groups.
// `collection` is the user's collection of such groups; without one (nobody
// signed in) nothing is written.

// `done` hears how each write ended.

// Stores a new group named `typedName` (trimmed) after the `count` groups
// there are. False, writing nothing, when the name is blank.
template <typename Kind>
bool add(const std::optional<docdb::CollectionReference>& collection, const QString& typedName, qsizetype count,
         const Clock& clock, docdb::WriteCallback done = {})
{
    const QString name = TextUtil::trimmedWhitespaces(typedName);
    if (name.isEmpty())
        return false;
    const Timestamp now = clock.now();
    const NamedGroup<Kind> group{Uuid::randomString(), name, qint64(count), now, now};
    if (collection)
        collection->document(group.id).set(group.toFirestoreData(), std::move(done));
    return true;
}

// Stores `group` under the name `typedName` (trimmed); nothing when the name
// is blank.
template <typename Kind>
void rename(const std::optional<docdb::CollectionReference>& collection, NamedGroup<Kind> group,
            const QString& typedName, const Clock& clock, docdb::WriteCallback done = {})
{
    const QString name = TextUtil::trimmedWhitespaces(typedName);
    if (name.isEmpty())
        return;
    group.name = name;
    group.updatedAt = clock.now();
    if (collection)
        collection->document(group.id).set(group.toFirestoreData(), std::move(done));
}

} // namespace mk::GroupWrites
