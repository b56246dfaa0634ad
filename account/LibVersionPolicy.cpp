/*
 * Converts the version policy to and from JSON field by field, with each field optional in both
 * directions.
 */
#include "account/LibVersionPolicy.h"

#include "account/CorvaneJSON.h"

namespace mk {

LibVersionPolicy LibVersionPolicy::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "corvane_lib_version");
    LibVersionPolicy policy;
    policy.minVersion = CorvaneJSON::optionalString(o, "minVersion");
    policy.currentVersion = CorvaneJSON::optionalString(o, "currentVersion");
    policy.replacement = CorvaneJSON::optionalString(o, "replacement");
    policy.reason = CorvaneJSON::optionalString(o, "reason");
    policy.expires = CorvaneJSON::optionalDate(o, "expires");
    return policy;
}

nlohmann::json LibVersionPolicy::toJson() const
{
    // A default json value is null, so without this a policy with no fields set would come out as
    // null instead of {}.
    nlohmann::json o = nlohmann::json::object();
    // The test is on the optional, not its text: an unset field is left out, a set but empty
    // string is written.
    if (minVersion)
        o["minVersion"] = minVersion->toStdString();
    if (currentVersion)
        o["currentVersion"] = currentVersion->toStdString();
    if (replacement)
        o["replacement"] = replacement->toStdString();
    if (reason)
        o["reason"] = reason->toStdString();
    if (expires)
        o["expires"] = CorvaneJSON::encodeDate(*expires);
    return o;
}

} // namespace mk
