/*
 * Fetches the device's EU status and caches it in the settings, which the consent check reads.
 * http and settings are held by reference across the await, so they must outlive the probe.
 */
#include "diagnostics/GeoProbeClient.h"

#include "diagnostics/ErrorTelemetryConsent.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"
#include "platform/Settings.h"

#include <nlohmann/json.hpp>

namespace mk {

std::optional<bool> GeoProbeClient::cachedIsEU(const Settings& settings)
{
    if (!settings.contains(ErrorTelemetryConsent::Keys::resolvedIsEU))
        return std::nullopt;
    return settings.get(ErrorTelemetryConsent::Keys::resolvedIsEU);
}

QCoro::Task<bool> GeoProbeClient::probe(HttpClient& http, QUrl identityURL, Settings& settings)
{
    HttpRequest request;
    request.method = "GET";
    request.url = identityEndpoint(identityURL, QStringLiteral("api/geo"));
    request.timeoutMs = 60'000;
    const HttpResponse response = co_await http.send(std::move(request));
    // A failed probe returns false but leaves any earlier cached answer untouched.
    if (response.error)
        co_return false;
    // With exceptions disabled, malformed JSON yields a discarded value, which is tested next.
    const auto body = nlohmann::json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        co_return false;
    const auto eu = body.find("eu");
    if (eu == body.end() || !eu->is_boolean())
        co_return false;
    const bool isEU = eu->get<bool>();
    // Storing true can withdraw default consent and make the firehose client drop its gathered
    // reports.
    settings.set(ErrorTelemetryConsent::Keys::resolvedIsEU, isEU);
    co_return isEU;
}

} // namespace mk
