/*
 * Turns a provider tap into a sign-in on the account session and maps its outcome to the phase to
 * show. handle() goes busy, awaits run() and applies the phase it returns; run() chooses native
 * Apple or browser(), and both successful routes meet in onSignedIn(). These static steps work on
 * their own copies of the session pointer and hooks, not on the model, so they can finish after it
 * is gone. The pointer is tested again after each awaited session call, because the session may
 * have been destroyed meanwhile.
 */
#include "ui/signin/SignInScreenModel.h"

#include "diagnostics/Analytics.h"
#include "session/CorvaneAccountSession.h"

namespace mk {

SignInScreenModel::SignInScreenModel(CorvaneAccountSession& session, Analytics analytics, QObject* parent)
    : QObject(parent), m_session(&session), m_analytics(std::move(analytics))
{
    // Each hook is defaulted separately, so a caller may supply just one. Later code calls both
    // without testing for empty.
    if (!m_analytics.track)
        m_analytics.track = [](const QString& event, const QVariantMap& properties) {
            mk::Analytics::track(event, properties);
        };
    // The browser did not open: the screen keeps waiting and offers the
    // address instead.
    connect(&session, &CorvaneAccountSession::browserUnavailableAddressChanged, this, [this] {
        // An address change that arrives after the sign-in has ended must not turn a ready or
        // error screen busy again.
        if (!m_phase.isBusy() || !m_session)
            return;
        const std::optional<QUrl>& address = m_session->browserUnavailableAddress();
        // Both results are busy phases but differ in browserAddress, so setPhase() sees a change.
        // A cleared address goes back to the plain busy phase.
        setPhase(address ? SignInPhase::busyWithoutBrowser(*address) : SignInPhase::busy());
    });
    if (!m_analytics.configureAuthContext)
        m_analytics.configureAuthContext = [](const std::optional<QString>& id, const std::optional<QString>& token) {
            mk::Analytics::configureAuthContext(id, token);
        };
}

void SignInScreenModel::setPhase(SignInPhase phase)
{
    if (phase == m_phase)
        return;
    // Stored before the signal, so a slot that reads phase() already gets the new value.
    m_phase = std::move(phase);
    emit phaseChanged(m_phase);
}

void SignInScreenModel::appeared()
{
    if (m_didTrackShown)
        return;
    m_didTrackShown = true;
    m_analytics.track(QStringLiteral("login_screen_shown"), {});
    m_analytics.track(QStringLiteral("onboarding_started"),
                      {{QStringLiteral("entry_choice"), QStringLiteral("fresh")}});
}

QCoro::Task<> SignInScreenModel::handle(OAuthProviderHint provider)
{
    if (m_phase.isBusy() || !m_session)
        co_return;
    // The model may be deleted while the sign-in is awaited; this pointer then turns null and the
    // result is dropped instead of touching a dead object.
    QPointer<SignInScreenModel> self(this);
    // Set before the first suspension, so a second tap during the await finds the model busy and
    // is ignored.
    setPhase(SignInPhase::busy());
    // Named locals, not temporaries of the co_await: GCC 12 may destroy
    // those twice.
    const Steps steps{m_session, m_analytics};
    QCoro::Task<SignInPhase> running = run(steps, provider);
    const SignInPhase next = co_await std::move(running);
    if (self)
        self->setPhase(next);
}

// Needs a live session on entry, which handle() has checked. Steps come by value so that the
// coroutine frame owns them across suspensions.
QCoro::Task<SignInPhase> SignInScreenModel::run(Steps steps, OAuthProviderHint provider)
{
    if (provider != OAuthProviderHint::Apple) {
        QCoro::Task<SignInPhase> viaBrowser = browser(steps, provider);
        co_return co_await std::move(viaBrowser);
    }
    QCoro::Task<CorvaneAccountSession::AppleSignInOutcome> native = steps.session->signInWithApple();
    const auto outcome = co_await std::move(native);
    if (!steps.session)
        co_return SignInPhase::ready();
    using Kind = CorvaneAccountSession::AppleSignInOutcome::Kind;
    switch (outcome.kind) {
    case Kind::signedIn: co_return onSignedIn(steps, QStringLiteral("apple_native"));
    case Kind::unavailable:
    case Kind::failed:
        // Not shown: the browser takes over with the Apple hint, and only
        // its failure reaches the screen.
        {
            QCoro::Task<SignInPhase> fallback = browser(steps, OAuthProviderHint::Apple);
            co_return co_await std::move(fallback);
        }
    // A cancelled native sign-in does not open the browser; it ends in ready with no error line.
    case Kind::cancelled: break;
    }
    co_return SignInPhase::ready();
}

QCoro::Task<SignInPhase> SignInScreenModel::browser(Steps steps, OAuthProviderHint provider)
{
    QCoro::Task<bool> signingIn = steps.session->signInWithBrowser(provider);
    const bool signedIn = co_await std::move(signingIn);
    if (!steps.session)
        co_return SignInPhase::ready();
    if (signedIn)
        co_return onSignedIn(steps, QStringLiteral("corvane_account"));
    // A sign-in that ended without a message returns quietly to the buttons, so fail() runs only
    // when there is a message.
    if (!steps.session->lastErrorMessage())
        co_return SignInPhase::ready();
    co_return fail(*steps.session);
}

SignInPhase SignInScreenModel::fail(const CorvaneAccountSession& session)
{
    // Tested first: a network error shows the offline phase, which carries no message, even though
    // the session has one.
    if (session.lastErrorWasNetwork())
        return SignInPhase::offline();
    return SignInPhase::error(session.lastErrorMessage().value_or(kFallbackError));
}

SignInPhase SignInScreenModel::onSignedIn(const Steps& steps, const QString& method)
{
    CorvaneAccountSession& session = *steps.session;
    const auto current = session.currentSession();
    if (!current)
        return SignInPhase::ready();
    // The account is in but the hosted database refused it: the user is
    // not signed in, so say why and report no completed sign-in.
    const bool mirrored = session.firebaseMirrorState().kind !=
                          CorvaneAccountSession::FirebaseMirrorState::Kind::failed;
    // The account context is set before the event is tracked, so sign_in_completed goes out with
    // it in place.
    if (mirrored) {
        steps.analytics.configureAuthContext(current->accountID, current->cas);
        steps.analytics.track(
            QStringLiteral("sign_in_completed"),
            {{QStringLiteral("method"), method}, {QStringLiteral("source"), QStringLiteral("login_first")}});
    }
    session.evaluateConsentConfirm(method);
    // Uses the mirror state read before the consent evaluation. A refused account stops here and
    // sends no onboarding_completed.
    if (!mirrored)
        return SignInPhase::error(session.lastErrorMessage().value_or(kFallbackError));
    steps.analytics.track(QStringLiteral("onboarding_completed"),
                          {{QStringLiteral("method"), QStringLiteral("login_first")}});
    return SignInPhase::ready();
}

// Leaves the phase alone: the screen stays busy until the awaited sign-in returns and handle()
// applies its result.
void SignInScreenModel::cancel()
{
    if (m_session)
        (void)m_session->manager().cancelSignIn();
}

// Starts no sign-in itself; it brings back the ready phase, and the user taps a provider again.
void SignInScreenModel::retry()
{
    setPhase(SignInPhase::ready());
}

} // namespace mk
