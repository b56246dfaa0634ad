#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace mk {

// The product-analytics service's client as the facade uses it.
class ProductAnalyticsClient {
public:
    virtual ~ProductAnalyticsClient() = default;

    virtual void setup(const QString& projectKey, const QUrl& host, bool captureApplicationLifecycleEvents) = 0;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
    // Forgets the identity the client keeps.
    virtual void reset() = 0;
};

} // namespace mk
