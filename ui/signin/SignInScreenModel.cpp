#include "ui/signin/SignInScreenModel.h"

#include "diagnostics/Analytics.h"
#include "session/CorvaneAccountSession.h"

namespace mk {

SignInScreenModel::SignInScreenModel(CorvaneAccountSession& session, Analytics analytics, QObject* parent)
    : QObject(parent), m_session(&session), m_analytics(std::move(analytics))
{
    if (!m_analytics.track)
        m_analytics.track = [](const QString& event, const QVariantMap& properties) {
            mk::Analytics::track(event, properties);
        };
    if (!m_analytics.configureAuthContext)
        m_analytics.configureAuthContext = [](const std::optional<QString>& id, const std::optional<QString>& token) {
            mk::Analytics::configureAuthContext(id, token);
        };
}

void SignInScreenModel::setPhase(SignInPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged(m_phase);
}

void SignInScreenModel::appeared()
{
    if (m_didTrackShown)
        return;
    m_didTrackShown = true;
    m_analytics.track(QStringLiteral("login_screen_shown"), {});
    m_analytics.track(QStringLiteral("onboarding_started"), {{QStringLiteral("entry_choice"), QStringLiteral("fresh")}});
}

QCoro::Task<> SignInScreenModel::handle(OAuthProviderHint provider)
{
    if (m_phase.isBusy() || !m_session)
        co_return;
    QPointer<SignInScreenModel> self(this);
    setPhase(SignInPhase::busy());
    if (provider != OAuthProviderHint::Apple) {
        co_await browser(provider);
        co_return;
    }
    const auto outcome = co_await m_session->signInWithApple();
    if (!self)
        co_return;
    using Kind = CorvaneAccountSession::AppleSignInOutcome::Kind;
    switch (outcome.kind) {
    case Kind::signedIn:
        co_await onSignedIn(QStringLiteral("apple_native"));
        break;
    case Kind::unavailable:
    case Kind::failed:
        // Not shown: the browser takes over with the Apple hint, and only
        // its failure reaches the screen.
        co_await browser(OAuthProviderHint::Apple);
        break;
    case Kind::cancelled:
        setPhase(SignInPhase::ready());
        break;
    }
}

QCoro::Task<> SignInScreenModel::browser(OAuthProviderHint provider)
{
    QPointer<SignInScreenModel> self(this);
    if (!m_session)
        co_return;
    const bool signedIn = co_await m_session->signInWithBrowser(provider);
    if (!self || !m_session)
        co_return;
    if (signedIn)
        co_await onSignedIn(QStringLiteral("corvane_account"));
    else if (!m_session->lastErrorMessage())
        setPhase(SignInPhase::ready());
    else
        fail();
}

void SignInScreenModel::fail()
{
    if (m_session->lastErrorWasNetwork())
        setPhase(SignInPhase::offline());
    else
        setPhase(SignInPhase::error(m_session->lastErrorMessage().value_or(kFallbackError)));
}

QCoro::Task<> SignInScreenModel::onSignedIn(QString method)
{
    const auto session = m_session->currentSession();
    if (!session) {
        setPhase(SignInPhase::ready());
        co_return;
    }
    // The account is in but the hosted database refused it: the user is
    // not signed in, so say why and report no completed sign-in.
    const bool mirrored = m_session->firebaseMirrorState().kind
        != CorvaneAccountSession::FirebaseMirrorState::Kind::failed;
    if (mirrored) {
        m_analytics.configureAuthContext(session->accountID, session->cas);
        m_analytics.track(QStringLiteral("sign_in_completed"),
                          {{QStringLiteral("method"), method}, {QStringLiteral("source"), QStringLiteral("login_first")}});
    }
    m_session->evaluateConsentConfirm(method);
    if (!mirrored) {
        setPhase(SignInPhase::error(m_session->lastErrorMessage().value_or(kFallbackError)));
        co_return;
    }
    m_analytics.track(QStringLiteral("onboarding_completed"), {{QStringLiteral("method"), QStringLiteral("login_first")}});
    setPhase(SignInPhase::ready());
}

void SignInScreenModel::cancel()
{
    if (m_session)
        (void)m_session->manager().cancelSignIn();
}

void SignInScreenModel::retry()
{
    setPhase(SignInPhase::ready());
}

} // namespace mk
