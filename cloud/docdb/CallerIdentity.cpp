/*
 * Works out which ids a caller holds; ids() and hasId() agree that an empty id never counts.
 */
#include "cloud/docdb/CallerIdentity.h"

namespace mk::docdb {

QStringList CallerIdentity::ids() const
{
    QStringList out;
    if (!uid.isEmpty())
        out << uid;
    // A legacy uid equal to the uid is skipped, so no id is listed twice.
    if (legacyUid && !legacyUid->isEmpty() && *legacyUid != uid)
        out << *legacyUid;
    return out;
}

bool CallerIdentity::hasId(const QString& id) const
{
    return !id.isEmpty() && (id == uid || (legacyUid && id == *legacyUid));
}

QString CallerIdentity::normalizedEmail() const
{
    return email ? email->toLower() : QString();
}

} // namespace mk::docdb
