#pragma once

#include "account/OAuthProviderHint.h"
#include "ui/signin/SignInPhase.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace mk {

class CorvaneAccountSession;

// The sign-in screen's state and rules: the phase, provider taps turned into
// sign-ins on the account session (native Apple first, falling back to the
// browser with the Apple hint), the analytics events of the screen, and the
// consent evaluation after a sign-in. It never navigates: the signed-in auth
// state makes the root view replace the screen. GUI thread.
class SignInScreenModel : public QObject {
    Q_OBJECT
public:
    struct Analytics {
        std::function<void(const QString& event, const QVariantMap& properties)> track;
        std::function<void(const std::optional<QString>& accountID, const std::optional<QString>& token)>
            configureAuthContext;
    };

    static inline const QString kFallbackError = QStringLiteral("Sign-in didn't complete. Please try again.");

    // Analytics hooks left empty go to the app's analytics.
    explicit SignInScreenModel(CorvaneAccountSession& session, Analytics analytics = {}, QObject* parent = nullptr);

    const SignInPhase& phase() const { return m_phase; }

    // The screen came on screen; the first time sends the appearance events.
    void appeared();
    // A provider button; ignored while busy.
    QCoro::Task<> handle(OAuthProviderHint provider);
    // The "Cancel sign-in" link: ends the browser sign-in in flight.
    void cancel();
    // The offline card's Retry.
    void retry();

signals:
    void phaseChanged(const mk::SignInPhase& phase);

private:
    void setPhase(SignInPhase phase);
    QCoro::Task<> browser(OAuthProviderHint provider);
    void fail();
    QCoro::Task<> onSignedIn(QString method);

    QPointer<CorvaneAccountSession> m_session;
    Analytics m_analytics;
    SignInPhase m_phase;
    bool m_didTrackShown = false;
};

} // namespace mk
