#pragma once

#include "models/SettingsKeys.h"
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace mk {

class AnalyticsEmitThrottle;
class Clock;
class HttpClient;
class InstallMetrics;
class ProductAnalyticsClient;
class Settings;

// The one entry point for product-analytics events. Every event passes the
// opt-out switch and the emit throttle, gets the "marrowick_" prefix and the
// baseline properties, goes to the product-analytics client (when a real
// project key is built in) and, for a few life-cycle and sign-in events, is
// mirrored to the identity server. Called on the main thread.
class Analytics {
public:
    Analytics() = delete;

    // What start-up hands the facade: the account client's install metrics,
    // the HTTP client and identity server for the mirror, the product
    // analytics client. Empty members fall back to the standard settings,
    // the wall clock and the built-in key and host. Replaces earlier
    // services and starts from a fresh throttle and signed-out state.
    struct Services {
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
        std::shared_ptr<InstallMetrics> installMetrics;
        ProductAnalyticsClient* client = nullptr;
        HttpClient* http = nullptr;
        QUrl identityURL;
        std::optional<QString> projectKey;
        std::optional<QUrl> analyticsHost;
    };
    static void configureServices(Services services);

    static inline const SettingKey<bool>& kOptOutKey = settingsKeys::analyticsOptOut;
    static inline const SettingKey<QString>& kDistinctIdKey = settingsKeys::analyticsDistinctId;
    static inline const SettingKey<QString>& kFirstOpenedAtKey = settingsKeys::installFirstOpenedAt;
    static inline const QString kEventPrefix = QStringLiteral("marrowick_");

    static void setup();
    static void track(const QString& name, const QVariantMap& properties = {});
    static void emitLaunchSpine();
    static void configureAuthContext(const std::optional<QString>& corvaneAccountID,
                                     const std::optional<QString>& appSessionToken);
    static void reset();

    // Nothing until start-up attaches the account client's metrics.
    static InstallMetrics* installMetrics();
    static QString seedLibInstallIDIfNeeded();

    static QString version();
    static QString build();
    static bool isProjectKeyConfigured(const QString& key);
    static const QSet<QString>& mirroredEvents();

    static QVariantMap baselineProperties(const QVariantMap& merging);
    static QString legacyDistinctID();
    static QVariantMap sanitizeForJSON(const QVariantMap& properties);
    static void mirrorToIdentity(const QString& event, const QVariantMap& properties);
};

} // namespace mk
