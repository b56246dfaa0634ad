/*
 * Turns named app events into full payloads and sends them two ways: to the product-analytics
 * client and, for a fixed set of names, as an HTTP POST to the identity server. One process-wide
 * State holds the services and the signed-in ids, and the static methods all work on it without a
 * lock. configureServices() comes first, since it replaces the services and clears the ids;
 * setup() and configureAuthContext() build on it. track() then runs opt-out, throttle, naming and
 * baseline properties in that order before either delivery.
 */
#include "diagnostics/Analytics.h"

#include "diagnostics/AnalyticsEmitThrottle.h"
#include "diagnostics/AnalyticsJson.h"
#include "diagnostics/AppVersion.h"
#include "diagnostics/InstallMetrics.h"
#include "diagnostics/ProductAnalyticsClient.h"
#include "diagnostics/UtcTimeText.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"

namespace mk {

namespace {

// Supplied with a release build; a placeholder means a build without
// product analytics (the mirror to the identity server still runs).
const QString kBuiltInProjectKey = QStringLiteral("REPLACE_WITH_PRODUCT_ANALYTICS_PROJECT_KEY");
const QUrl kBuiltInHost(QStringLiteral("https://analytics.invalid"));

// Settings, clock, client and HTTP client are borrowed pointers that must outlive their use here;
// only the install metrics are shared and the throttle owned. An empty accountId means signed out.
struct State {
    Settings* settings = nullptr;
    const Clock* clock = nullptr;
    std::shared_ptr<InstallMetrics> metrics;
    ProductAnalyticsClient* client = nullptr;
    HttpClient* http = nullptr;
    QUrl identityURL;
    QString projectKey = kBuiltInProjectKey;
    QUrl host = kBuiltInHost;
    std::unique_ptr<AnalyticsEmitThrottle> throttle;
    std::optional<QString> accountId;
    std::optional<QString> sessionToken;

    Settings& store() const { return settings ? *settings : Settings::standard(); }
    const Clock& now() const { return Clock::orSystem(clock); }
    // Built at the first event rather than with the State, because the throttle keeps a reference
    // to the clock it is given and must get the one from configureServices().
    AnalyticsEmitThrottle& emitThrottle()
    {
        if (!throttle)
            throttle = std::make_unique<AnalyticsEmitThrottle>(AnalyticsEmitThrottleOptions::production(), &now());
        return *throttle;
    }
};

// Constructed on the first call, which lets its defaults copy the built-in key and host once those
// globals exist.
State& state()
{
    static State s;
    return s;
}

} // namespace

void Analytics::configureServices(Services services)
{
    State& s = state();
    s.settings = services.settings;
    s.clock = services.clock;
    s.metrics = std::move(services.installMetrics);
    s.client = services.client;
    s.http = services.http;
    s.identityURL = services.identityURL;
    s.projectKey = services.projectKey.value_or(kBuiltInProjectKey);
    s.host = services.analyticsHost.value_or(kBuiltInHost);
    // The old throttle refers to the previous clock, so it has to go; the next event builds
    // another with a full budget.
    s.throttle.reset();
    s.accountId.reset();
    s.sessionToken.reset();
}

// Without a usable key, setup(), track() and reset() leave the product client alone, while
// mirroring goes on.
bool Analytics::isProjectKeyConfigured(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1String("REPLACE_"));
}

QString Analytics::version()
{
    return AppVersion::version();
}

QString Analytics::build()
{
    return AppVersion::build();
}

// Names are listed without the "marrowick_" prefix, which is the form track() passes to
// mirrorToIdentity(); a prefixed entry would not match.
const QSet<QString>& Analytics::mirroredEvents()
{
    static const QSet<QString> events{
        QStringLiteral("app_first_opened"),     QStringLiteral("app_updated"),
        QStringLiteral("app_relaunched"),       QStringLiteral("onboarding_started"),
        QStringLiteral("onboarding_completed"), QStringLiteral("auth_started"),
        QStringLiteral("auth_completed"),       QStringLiteral("auth_failed"),
        QStringLiteral("sign_in_completed"),    QStringLiteral("account_linked"),
        QStringLiteral("login_screen_shown"),   QStringLiteral("update_installed"),
        QStringLiteral("settings_viewed"),
    };
    return events;
}

// The pointer is borrowed from the State and may dangle once configureServices() replaces the
// metrics.
InstallMetrics* Analytics::installMetrics()
{
    return state().metrics.get();
}

void Analytics::setup()
{
    State& s = state();
    if (!isProjectKeyConfigured(s.projectKey))
        return;
    // Opt-out is read at the time of the call, so after it is lifted setup() must be called again
    // to hand the client its key and host.
    if (s.store().get(kOptOutKey))
        return;
    if (s.client)
        s.client->setup(s.projectKey, s.host, true);
}

void Analytics::track(const QString& name, const QVariantMap& properties)
{
    State& s = state();
    if (s.store().get(kOptOutKey))
        return;
    // Asked after opt-out, so suppressed events use no budget, and before the payload is built, so
    // dropped events cost little.
    if (!s.emitThrottle().allow(name, properties))
        return;

    // Both "auth_failed" and "marrowick_auth_failed" are mirrored as "auth_failed" and captured as
    // "marrowick_auth_failed". A name starting with "$" keeps its form on both paths.
    const QString mirrorName = name.startsWith(kEventPrefix) ? name.mid(kEventPrefix.size()) : name;
    const QString capturedName = name.startsWith(QLatin1Char('$')) || name.startsWith(kEventPrefix)
                                     ? name
                                     : kEventPrefix + name;
    const QVariantMap finished = baselineProperties(properties);
    if (isProjectKeyConfigured(s.projectKey) && s.client)
        s.client->capture(capturedName, finished);
    mirrorToIdentity(mirrorName, finished);
}

// Without install metrics, install_id is the legacy id, so it equals distinct_id while signed out.
// Signing in changes distinct_id to the account id but leaves install_id alone.
QVariantMap Analytics::baselineProperties(const QVariantMap& merging)
{
    State& s = state();
    // Seeding has to come before installID() is read on the next line.
    seedLibInstallIDIfNeeded();
    const QString installId = s.metrics ? s.metrics->installID() : legacyDistinctID();
    const QString v = version();
    QVariantMap out{
        {QStringLiteral("app_slug"), QStringLiteral("marrowick")},
        {QStringLiteral("app_component"), QStringLiteral("mac")},
        {QStringLiteral("platform"), QStringLiteral("macos")},
        {QStringLiteral("version"), v},
        {QStringLiteral("app_version"), v},
        {QStringLiteral("build"), build()},
        {QStringLiteral("install_channel"), QStringLiteral("direct")},
        {QStringLiteral("install_id"), installId},
        {QStringLiteral("distinct_id"), s.accountId ? *s.accountId : legacyDistinctID()},
        {QStringLiteral("$os"), QStringLiteral("macOS")},
        {QStringLiteral("$app_version"), v},
        {QStringLiteral("$lib"), QStringLiteral("marrowick")},
        {QStringLiteral("$lib_version"), v},
    };
    if (s.accountId) {
        out.insert(QStringLiteral("corvane_account_id"), *s.accountId);
        out.insert(QStringLiteral("auth_state"), QStringLiteral("authenticated"));
    } else {
        out.insert(QStringLiteral("auth_state"), QStringLiteral("anonymous"));
    }
    // Inserted last, so a caller's value replaces a baseline one of the same key, even
    // distinct_id.
    for (auto it = merging.begin(); it != merging.end(); ++it)
        out.insert(it.key(), *it);
    return sanitizeForJSON(out);
}

// Hands exactly one event per call to track(): first open or relaunch. The stored first-open time
// decides, and the install metrics have a say only while it is missing.
void Analytics::emitLaunchSpine()
{
    State& s = state();
    Settings& store = s.store();
    InstallMetrics* metrics = s.metrics.get();
    if (store.contains(kFirstOpenedAtKey)) {
        // The settings already know of a first open, so the metrics are told too; the outcome does
        // not change the event.
        if (metrics)
            metrics->markFirstOpenFired();
        track(QStringLiteral("app_relaunched"));
        return;
    }
    // The first open is claimed before it is reported: if marking fails, the launch counts as a
    // relaunch. The time is stored before track() too, so a first-open event dropped by opt-out or
    // throttle is not tried again on the next launch.
    if (metrics && metrics->shouldFireFirstOpen() && metrics->markFirstOpenFired()) {
        store.set(kFirstOpenedAtKey, UtcTimeText::iso8601Seconds(s.now().now()));
        track(QStringLiteral("app_first_opened"));
        return;
    }
    // Reached when metrics are absent or decline the first open. No time is stored here, so the
    // next launch asks again.
    track(QStringLiteral("app_relaunched"));
}

QString Analytics::legacyDistinctID()
{
    Settings& store = state().store();
    const QString stored = store.get(kDistinctIdKey);
    // A missing value or one without the "dev_" prefix is replaced and stored, so later calls keep
    // returning the same id.
    if (stored.startsWith(QLatin1String("dev_")))
        return stored;
    const QString made = QStringLiteral("dev_") + Uuid::random().toLowercaseString();
    store.set(kDistinctIdKey, made);
    return made;
}

QString Analytics::seedLibInstallIDIfNeeded()
{
    InstallMetrics* metrics = state().metrics.get();
    if (!metrics)
        return legacyDistinctID();
    // Passed as a function, so a legacy id is made and stored only if the metrics ask for one.
    return metrics->seedInstallID([] { return legacyDistinctID(); });
}

void Analytics::configureAuthContext(const std::optional<QString>& corvaneAccountID,
                                     const std::optional<QString>& appSessionToken)
{
    State& s = state();
    // A value with the wrong prefix counts as absent and clears the earlier one. Id and token are
    // judged separately: a good id with a bad token still marks events as authenticated but sends
    // the mirror request without credentials.
    s.accountId = corvaneAccountID && corvaneAccountID->startsWith(QLatin1String("ca_")) ? corvaneAccountID
                                                                                         : std::nullopt;
    s.sessionToken = appSessionToken && appSessionToken->startsWith(QLatin1String("cas_")) ? appSessionToken
                                                                                           : std::nullopt;
}

// The "dev_" id in the settings is kept, so events after sign-out fall back to the same
// distinct_id as before sign-in.
void Analytics::reset()
{
    State& s = state();
    s.accountId.reset();
    s.sessionToken.reset();
    if (isProjectKeyConfigured(s.projectKey) && s.client)
        s.client->reset();
}

QVariantMap Analytics::sanitizeForJSON(const QVariantMap& properties)
{
    return AnalyticsJson::sanitize(properties);
}

// Expects an unprefixed name and finished properties. Opt-out and throttling are track()'s work
// and are not checked here.
void Analytics::mirrorToIdentity(const QString& event, const QVariantMap& properties)
{
    if (!mirroredEvents().contains(event))
        return;
    State& s = state();
    const QUrl url = identityEndpoint(s.identityURL, QStringLiteral("/api/app-events"));
    if (!url.isValid() || !s.http)
        return;
    const std::optional<QString> token = s.sessionToken;

    seedLibInstallIDIfNeeded();
    const QString installId = s.metrics ? s.metrics->installID() : legacyDistinctID();
    // The top-level ids come from the State, so a caller's own distinct_id shows only inside
    // "properties".
    const nlohmann::json body = {
        {"event", event.toStdString()},
        {"app_slug", "marrowick"},
        {"platform", "macos"},
        {"version", version().toStdString()},
        {"app_version", version().toStdString()},
        {"install_channel", "direct"},
        {"install_id", installId.toStdString()},
        {"distinct_id", (s.accountId ? *s.accountId : legacyDistinctID()).toStdString()},
        {"properties", AnalyticsJson::toJson(properties)},
    };

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutMs = 60'000;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // Signed-out events are sent as well, just without these two headers.
    if (token && !token->isEmpty()) {
        request.headers.append({"Authorization", "Bearer " + token->toUtf8()});
        request.headers.append({"X-Corvane-App-Session", token->toUtf8()});
    }
    // By default dump() throws on invalid UTF-8; the replace handler substitutes such bytes, so
    // one odd property value cannot throw out of track().
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // Fire and forget: the answer is not read and nothing is retried.
    s.http->start(std::move(request), [](HttpResponse) {});
}

} // namespace mk
