#include "models/Friend.h"

#include "models/FieldTable.h"
#include "platform/Crypto.h"

namespace mk {

namespace {

using namespace fields;

// Friends are built from friendship documents, never stored as records: the
// JSON form is their only stored form.
constexpr auto friendFields = table<Friend>(
    field("id", &Friend::id), field("userId", &Friend::userId), field("displayName", &Friend::displayName),
    field("email", &Friend::email), field("friendCode", &Friend::friendCode), field("addedAt", &Friend::addedAt));

} // namespace

nlohmann::json Friend::toJson() const
{
    return fields::toJson<friendFields>(*this);
}

Friend Friend::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<friendFields>(json);
}

QString Friend::pairId(const QString& a, const QString& b)
{
    const bool ordered = !(b < a);
    const QString joined = (ordered ? a : b) + QLatin1Char('\n') + (ordered ? b : a);
    return QStringLiteral("fr_") + QString::fromLatin1(Crypto::sha256(joined.toUtf8()).toHex());
}

QString Friend::sharedInboxId(const QString& friendshipId)
{
    return QStringLiteral("sharedinbox_") + friendshipId;
}

} // namespace mk
