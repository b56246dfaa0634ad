/*
 * Maps a session to and from one JSON object under the same six keys, so a key renamed in one
 * direction must be renamed in the other. A read that fails throws, and no half-filled session is
 * returned.
 */
#include "account/StoredSession.h"

#include "account/CorvaneJSON.h"

namespace mk {

StoredSession StoredSession::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "session");
    StoredSession s;
    s.cas = CorvaneJSON::requiredString(o, "cas");
    s.refreshToken = CorvaneJSON::optionalString(o, "refreshToken");
    s.expiresAt = CorvaneJSON::requiredDate(o, "expiresAt");
    // A missing key and an explicit null are refused alike, before the account parser sees the
    // value.
    const auto account = o.find("account");
    if (account == o.end() || account->is_null())
        throw JsonDecodingError("missing value for key account");
    s.account = CorvaneAccount::fromJson(*account);
    s.appSlug = CorvaneJSON::requiredString(o, "appSlug");
    s.issuedAt = CorvaneJSON::requiredDate(o, "issuedAt");
    return s;
}

nlohmann::json StoredSession::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    o["cas"] = cas.toStdString();
    // Tests presence, not content: an empty but present token is still written.
    if (refreshToken)
        o["refreshToken"] = refreshToken->toStdString();
    o["expiresAt"] = CorvaneJSON::encodeDate(expiresAt);
    o["account"] = account.toJson();
    o["appSlug"] = appSlug.toStdString();
    o["issuedAt"] = CorvaneJSON::encodeDate(issuedAt);
    return o;
}

} // namespace mk
