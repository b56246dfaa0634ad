#pragma once

#include "diagnostics/ProductAnalyticsClient.h"

namespace mk {

class HttpClient;

// A small client that posts each event as it comes to the service's capture
// endpoint ("<host>/capture/"), fire-and-forget. Does nothing until set up.
// Lifecycle events are the app's own launch events, so it adds none.
// Lives on the thread of its HTTP client.
class HttpProductAnalyticsClient final : public ProductAnalyticsClient {
public:
    explicit HttpProductAnalyticsClient(HttpClient& http) : m_http(http) {}

    void setup(const QString& projectKey, const QUrl& host, bool captureApplicationLifecycleEvents) override;
    void capture(const QString& event, const QVariantMap& properties) override;
    void reset() override;

private:
    HttpClient& m_http;
    QString m_projectKey;
    QUrl m_host;
};

} // namespace mk
