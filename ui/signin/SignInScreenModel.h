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
    // The steps of one tap run to their end even when the screen goes away
    // meanwhile (a sign-in that lands replaces the screen): they hold the
    // session and the analytics, and give back the phase to show.
    struct Steps {
        QPointer<CorvaneAccountSession> session;
        Analytics analytics;
    };
    static QCoro::Task<SignInPhase> run(Steps steps, OAuthProviderHint provider);
    static QCoro::Task<SignInPhase> browser(Steps steps, OAuthProviderHint provider);
    static SignInPhase fail(const CorvaneAccountSession& session);
    static SignInPhase onSignedIn(const Steps& steps, const QString& method);

    void setPhase(SignInPhase phase);

    QPointer<CorvaneAccountSession> m_session;
    Analytics m_analytics;
    SignInPhase m_phase;
    bool m_didTrackShown = false;
};

} // namespace mk
