/*
 * Translates the server's session answer between JSON and the struct. Reading pulls each field
 * through the CorvaneJSON accessors into a local record, so an exception on the way out leaves no
 * half-filled result behind. Writing mirrors the same keys.
 */
#include "account/CasResponse.h"

#include "account/CorvaneJSON.h"

namespace mk {

CasResponse CasResponse::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "CasResponse");
    CasResponse r;
    // The flag is only carried along: an answer with "ok" false still decodes when its other
    // required keys are there.
    r.ok = CorvaneJSON::requiredBool(o, "ok");
    r.cas = CorvaneJSON::requiredString(o, "cas");
    r.sessionToken = CorvaneJSON::optionalString(o, "session_token");
    r.refreshToken = CorvaneJSON::optionalString(o, "refresh_token");
    r.expiresIn = CorvaneJSON::optionalInt64(o, "expires_in");
    r.expiresAt = CorvaneJSON::requiredDate(o, "expires_at");
    r.corvaneAccountId.raw = CorvaneJSON::requiredString(o, "corvane_account_id");
    r.email = CorvaneJSON::requiredString(o, "email");
    r.appSlug = CorvaneJSON::requiredString(o, "app_slug");
    r.platform = CorvaneJSON::optionalString(o, "platform");
    r.appDataToken = CorvaneJSON::optionalString(o, "app_data_token");
    r.appDataTokenExpiresAt = CorvaneJSON::optionalDate(o, "app_data_token_expires_at");
    // A null policy counts as absent, just like a missing key. Any other value has to decode, and
    // an exception from it leaves fromJson.
    const auto policy = o.find("corvane_lib_version");
    if (policy != o.end() && !policy->is_null())
        r.libVersionPolicy = LibVersionPolicy::fromJson(*policy);
    return r;
}

nlohmann::json CasResponse::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    o["ok"] = ok;
    o["cas"] = cas.toStdString();
    // Empty optionals are left out instead of written as null, here and below, and fromJson reads
    // a missing key back as empty.
    if (sessionToken)
        o["session_token"] = sessionToken->toStdString();
    if (refreshToken)
        o["refresh_token"] = refreshToken->toStdString();
    if (expiresIn)
        o["expires_in"] = *expiresIn;
    o["expires_at"] = CorvaneJSON::encodeDate(expiresAt);
    o["corvane_account_id"] = corvaneAccountId.raw.toStdString();
    o["email"] = email.toStdString();
    o["app_slug"] = appSlug.toStdString();
    if (platform)
        o["platform"] = platform->toStdString();
    if (appDataToken)
        o["app_data_token"] = appDataToken->toStdString();
    if (appDataTokenExpiresAt)
        o["app_data_token_expires_at"] = CorvaneJSON::encodeDate(*appDataTokenExpiresAt);
    if (libVersionPolicy)
        o["corvane_lib_version"] = libVersionPolicy->toJson();
    return o;
}

} // namespace mk
