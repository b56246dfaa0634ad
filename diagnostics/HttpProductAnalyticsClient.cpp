/*
 * Posts each captured event as JSON to the host given to setup(), without queuing or retrying.
 */
#include "diagnostics/HttpProductAnalyticsClient.h"

#include "diagnostics/AnalyticsJson.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"

namespace mk {

void HttpProductAnalyticsClient::setup(const QString& projectKey, const QUrl& host, bool)
{
    m_projectKey = projectKey;
    m_host = host;
}

void HttpProductAnalyticsClient::capture(const QString& event, const QVariantMap& properties)
{
    const QUrl url = identityEndpoint(m_host, QStringLiteral("capture/"));
    // Events captured before setup() are dropped here, because the project key is still empty.
    if (m_projectKey.isEmpty() || !url.isValid())
        return;
    // The distinct id is lifted from the properties to the top level; if missing, it is sent as an
    // empty string.
    nlohmann::json body = {
        {"api_key", m_projectKey.toStdString()},
        {"event", event.toStdString()},
        {"distinct_id", properties.value(QStringLiteral("distinct_id")).toString().toStdString()},
        {"properties", AnalyticsJson::toJson(properties)},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    // The replace handler substitutes invalid UTF-8, where the default would throw.
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The response is ignored, so a failed event is lost.
    m_http.start(std::move(request), [](HttpResponse) {});
}

void HttpProductAnalyticsClient::reset()
{
    // Events carry their distinct id in their properties; there is no
    // other identity to forget.
}

} // namespace mk
