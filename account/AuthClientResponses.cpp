/*
 * Decodes the identity server's smaller answers. The fromJson functions first require an object,
 * then read each field through CorvaneJSON, and their exceptions are turned into malformedResponse
 * by AuthClient::decode. ErrorPayload alone never lets a decoding error out, because it is read
 * while another failure is being reported.
 */
#include "account/AuthClientResponses.h"

#include "account/CorvaneJSON.h"

namespace mk {

AppleAuthcodeResponse AppleAuthcodeResponse::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "AppleAuthcodeResponse");
    AppleAuthcodeResponse r;
    // The one required field; the session fields are optional, so a caller must check them before
    // use.
    r.ok = CorvaneJSON::requiredBool(o, "ok");
    r.corvaneAccountId = CorvaneJSON::optionalString(o, "corvane_account_id");
    r.email = CorvaneJSON::optionalString(o, "email");
    r.cas = CorvaneJSON::optionalString(o, "cas");
    r.refreshToken = CorvaneJSON::optionalString(o, "refresh_token");
    r.expiresAt = CorvaneJSON::optionalDate(o, "expires_at");
    r.isNewUser = CorvaneJSON::optionalBool(o, "is_new_user");
    return r;
}

AppDataTokenResponse AppDataTokenResponse::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "AppDataTokenResponse");
    AppDataTokenResponse r;
    r.ok = CorvaneJSON::requiredBool(o, "ok");
    r.appDataToken = CorvaneJSON::requiredString(o, "app_data_token");
    r.expiresAt = CorvaneJSON::requiredDate(o, "expires_at");
    return r;
}

EmptyResponse EmptyResponse::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "EmptyResponse");
    return EmptyResponse{CorvaneJSON::requiredBool(o, "ok")};
}

ErrorPayload ErrorPayload::fromBody(const QByteArray& body)
{
    try {
        const nlohmann::json value = CorvaneJSON::parse(body);
        // Valid JSON such as a list or a bare string counts as having no code.
        if (!value.is_object())
            return {};
        return ErrorPayload{CorvaneJSON::optionalString(value, "error")};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace mk
