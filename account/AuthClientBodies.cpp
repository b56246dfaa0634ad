/*
 * Builds the JSON objects sent to the identity server, one toJson per request kind. Each starts
 * from an empty object and adds its fields through put, whose overload is picked by the field's
 * type: a plain string is written even when empty, an optional only when it holds a value.
 */
#include "account/AuthClientBodies.h"

namespace mk {

namespace {

void put(nlohmann::json& o, const char* key, const QString& value)
{
    o[key] = value.toStdString();
}

// An optional holding an empty string is still written, as ""; only nullopt drops the key.
void put(nlohmann::json& o, const char* key, const std::optional<QString>& value)
{
    if (value)
        o[key] = value->toStdString();
}

} // namespace

nlohmann::json ExchangeBody::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    put(o, "app_slug", appSlug);
    put(o, "code", code);
    put(o, "code_verifier", codeVerifier);
    put(o, "redirect_uri", redirectUri);
    put(o, "client_version", clientVersion);
    put(o, "install_id", installId);
    return o;
}

nlohmann::json RefreshBody::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    put(o, "app_slug", appSlug);
    put(o, "refresh_token", refreshToken);
    put(o, "client_version", clientVersion);
    return o;
}

nlohmann::json AppleAuthcodeBody::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    put(o, "app_slug", appSlug);
    put(o, "authorization_code", authorizationCode);
    put(o, "identity_token", identityToken);
    put(o, "install_id", installId);
    return o;
}

nlohmann::json AppDataTokenBody::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    put(o, "app_slug", appSlug);
    return o;
}

} // namespace mk
