#pragma once

#include "account/CorvaneConfig.h"
#include "account/OAuthAuthorizationResult.h"
#include "account/OAuthProviderHint.h"
#include "account/PKCE.h"
#include "account/WindowAnchor.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace mk {

class Desktop;

// The browser half of a sign-in: our own small OpenID Connect client.
// Discovers the provider at the configuration's authority (the issuer must
// match; endpoints must be https or loopback), opens the authorization
// request (PKCE S256, fresh state and nonce) in the user's browser, and
// waits for the redirect the app's URL handling hands to resume(). Only the
// exact redirect carrying the pending state completes the flow (RFC 6749
// section 10.12): an injected callback gains nothing, and the verifier never
// leaves the process. Lives on the GUI thread.
class OAuthDriver : public QObject {
    Q_OBJECT
public:
    using ProviderHint = OAuthProviderHint;

    OAuthDriver(CorvaneConfig config, Desktop& desktop, std::chrono::milliseconds timeout = std::chrono::seconds(300),
                QObject* parent = nullptr);
    ~OAuthDriver() override;

    // This desktop has no sign-in sheet: the anchored flow opens the
    // browser too, with the same time limit.
    QCoro::Task<OAuthAuthorizationResult> authorize(std::optional<WindowAnchor> anchor,
                                                    std::optional<ProviderHint> provider);
    // Cancels a flow in flight first; after `timeout` the flow is cancelled.
    QCoro::Task<OAuthAuthorizationResult> authorizeViaSystemBrowser(std::optional<ProviderHint> provider);

    // True when `url` is the redirect the pending flow awaits (which then
    // completes); false otherwise, leaving the flow waiting.
    bool resume(const QUrl& url);
    // Ends the pending flow with authorizationCancelled; false when none.
    bool cancelInFlight();
    bool hasSessionInFlight() const { return m_current != nullptr; }

    // The browser could not be opened for the pending flow; the address is
    // what it was asked to open.
    bool isBrowserUnavailable() const { return m_browserUnavailable; }

    static QList<QPair<QString, QString>> authorizationAdditionalParameters(const CorvaneConfig& config,
                                                                            std::optional<ProviderHint> provider);

signals:
    // The pending flow's browser could not be opened. The flow keeps waiting,
    // so the user can open `address` in a browser by hand.
    void browserUnavailable(const QUrl& address);

private:
    struct Flow;
    struct Discovery {
        QUrl authorizationEndpoint;
    };

    QCoro::Task<Discovery> discoverConfiguration();
    QUrl makeAuthRequest(const Discovery& discovery, const Flow& flow) const;
    void finish(std::optional<OAuthAuthorizationResult> result, std::optional<std::exception_ptr> error);
    void reportBrowserUnavailable(const QUrl& request);
    void log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const;
    CorvaneLogFields failureFields(const QString& classification) const;

    CorvaneConfig m_config;
    Desktop& m_desktop;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<Flow> m_current;
    bool m_browserUnavailable = false;
};

} // namespace mk
