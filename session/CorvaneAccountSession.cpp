/*
 * Runs browser and Apple sign-ins, the restore at launch and sign-out as coroutines over an
 * account manager, and follows each account obtained with a custom-token sign-in to the hosted
 * database. A sign-in goes through attemptSignIn, which turns exceptions into a value, then
 * finishSignIn, then bridgeFirestoreSdk, which reads the session token from secure storage, mints
 * a custom token and signs in with it. Results reach observers through setters that emit on a
 * change. The database step records in m_mirrorFailedForNetwork whether the network was at fault,
 * and the retry timer, first armed after a restore, runs on that flag. A QPointer tested after a
 * co_await ends a coroutine whose session was destroyed while it was suspended.
 */
#include "session/CorvaneAccountSession.h"

#include "account/CorvaneAccountLibrary.h"
#include "account/KeychainStorage.h"
#include "account/StoredSession.h"
#include "cloud/auth/Auth.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/ConsentService.h"
#include "store/DataIdentity.h"

#include <algorithm>

namespace mk {

namespace {

QString providerName(const std::optional<OAuthProviderHint>& provider)
{
    return provider ? OAuthProviderHints::rawValue(*provider) : QStringLiteral("none");
}

// How a sign-in ended: with the account, or with what it threw.
struct SignInAttempt {
    // attemptSignIn leaves one of the three set, so callers test account first, then
    // corvaneFailure, and may take otherFailure as given in the last branch.
    std::optional<CorvaneAccount> account;
    std::optional<CorvaneError> corvaneFailure;
    std::optional<QString> otherFailure;
};

// Takes the callable by value so that it, and whatever it captured, lives in this coroutine's
// frame for as long as the sign-in is suspended. Callers get failures as data and can go on with
// ordinary branches.
QCoro::Task<SignInAttempt> attemptSignIn(std::function<QCoro::Task<CorvaneAccount>()> start)
{
    SignInAttempt attempt;
    try {
        // Called inside the try, so an exception thrown before the task even exists is caught like
        // one thrown while awaiting it.
        QCoro::Task<CorvaneAccount> signingIn = start();
        attempt.account = co_await std::move(signingIn);
    } catch (const CorvaneError& e) {
        // Kept as the whole object, not as text, because callers branch on its kind() and
        // reason().
        attempt.corvaneFailure = e;
    } catch (const std::exception& e) {
        attempt.otherFailure = QString::fromUtf8(e.what());
    } catch (...) {
        attempt.otherFailure = QStringLiteral("unknown");
    }
    co_return attempt;
}

} // namespace

CorvaneAccountSession::CorvaneAccountSession(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services))
{
    // The fallbacks must be filled in before the manager is built below, which dereferences the
    // clock. From here on the other methods use these pointers without a null check.
    if (!m_s.clock)
        m_s.clock = &Clock::system();
    if (!m_s.settings)
        m_s.settings = &Settings::standard();
    if (!m_s.log)
        m_s.log = &DiagnosticLog::shared();
    if (!m_s.identity)
        m_s.identity = &DataIdentity::shared();
    // These three have no fallback and are dereferenced below, so the caller must supply them.
    // auth is left out because bridgeFirestoreSdk handles a null one as a failed mirror. The
    // session keeps plain pointers and owns none of the services, so they have to outlive it.
    Q_ASSERT(m_s.http && m_s.secureStorage && m_s.desktop);

    CorvaneConfig config{
        m_s.endpoints.authorityURL,
        m_s.endpoints.identityURL,
        kAppSlug,
        kAppSlug,
        currentClientVersion(),
        CorvaneAccountLibrary::libVersion,
        QUrl(kRedirectURI),
        AuthScheme::SystemBrowser,
        std::nullopt,
        {kScope},
        *m_s.http,
        {},
        m_s.installID,
    };
    m_manager = std::make_unique<CorvaneAccountManager>(
        config, CorvaneAccountManager::Services{*m_s.secureStorage, *m_s.desktop, *m_s.clock, m_s.appleDriverFactory,
                                                m_s.browserTimeout});
    m_firebaseMirrorClient = std::make_unique<FirebaseMirrorClient>(
        m_s.endpoints.identityURL, kAppSlug, currentClientVersion(), CorvaneAccountLibrary::libVersion, *m_s.http);

    // The address stays published until setAuthorizing(false) clears it, so it lasts no longer
    // than the sign-in it belongs to.
    connect(&m_manager->oauthDriver(), &OAuthDriver::browserUnavailable, this,
            [this](const QUrl& address) { setBrowserUnavailableAddress(address); });

    // Lowers the restored flag by itself if nobody calls clearDidJustRestore first. If somebody
    // did, the later timeout changes nothing, since the setter ignores an equal value.
    m_justRestoredTimer.setSingleShot(true);
    m_justRestoredTimer.setInterval(m_s.justRestoredDuration);
    connect(&m_justRestoredTimer, &QTimer::timeout, this, [this] { setDidJustRestore(false); });
    // No interval is set here, because retryMirrorIfOffline passes a new delay at every start.
    m_mirrorRetryTimer.setSingleShot(true);
    m_mirrorRetryDelay = m_s.mirrorRetryDelay;
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    // Nobody awaits it, so retryMirror checks for itself that the session still exists.
    connect(&m_mirrorRetryTimer, &QTimer::timeout, this, [this] { (void)retryMirror(); });
}

CorvaneAccountSession::~CorvaneAccountSession() = default;

QString CorvaneAccountSession::currentClientVersion() const
{
    const QString version = m_s.clientVersion ? m_s.clientVersion() : QString();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

// ---- published values ------------------------------------------------------

void CorvaneAccountSession::setAuthorizing(bool authorizing)
{
    // Comes before the equality check so that a leftover address is cleared even when the
    // authorizing flag is already false.
    if (!authorizing)
        setBrowserUnavailableAddress(std::nullopt);
    // The setters compare first and store before they emit. Setting the same value again is
    // silent, and a slot that calls the getter sees the new value.
    if (authorizing == m_isAuthorizing)
        return;
    m_isAuthorizing = authorizing;
    emit isAuthorizingChanged(authorizing);
}

void CorvaneAccountSession::setBrowserUnavailableAddress(std::optional<QUrl> address)
{
    if (address == m_browserUnavailableAddress)
        return;
    m_browserUnavailableAddress = std::move(address);
    emit browserUnavailableAddressChanged();
}

void CorvaneAccountSession::setLastError(std::optional<QString> message, bool network)
{
    // Both parts count: the same sentence with a different network flag is still a change and
    // emits the signal.
    if (message == m_lastErrorMessage && network == m_lastErrorWasNetwork)
        return;
    m_lastErrorMessage = std::move(message);
    m_lastErrorWasNetwork = network;
    emit lastErrorChanged();
}

void CorvaneAccountSession::setDidJustRestore(bool value)
{
    if (value == m_didJustRestore)
        return;
    m_didJustRestore = value;
    emit didJustRestoreChanged(value);
}

void CorvaneAccountSession::setNeedsConsentConfirm(bool needs)
{
    if (needs == m_needsConsentConfirm)
        return;
    m_needsConsentConfirm = needs;
    emit needsConsentConfirmChanged(needs);
}

void CorvaneAccountSession::setMirrorState(FirebaseMirrorState state)
{
    // The comparison covers every field, so failed("a") followed by failed("b") emits, while
    // minting followed by minting does not.
    if (state == m_firebaseMirrorState)
        return;
    m_firebaseMirrorState = std::move(state);
    emit firebaseMirrorStateChanged();
}

void CorvaneAccountSession::setCorvaneAccountUID(std::optional<QString> uid)
{
    if (uid == m_corvaneAccountUID)
        return;
    m_corvaneAccountUID = std::move(uid);
    emit corvaneAccountUIDChanged();
}

void CorvaneAccountSession::copyDeprecationNotice()
{
    // The notice is pulled from the manager, so it is only as fresh as the last call here, made
    // once a sign-in or a restore has got through its mirror step.
    if (m_deprecationNotice == m_manager->lastDeprecationNotice())
        return;
    m_deprecationNotice = m_manager->lastDeprecationNotice();
    emit deprecationNoticeChanged();
}

void CorvaneAccountSession::logInfo(const QString& category, const QString& message)
{
    m_s.log->add(DiagnosticLog::Level::Info, category, message);
}

void CorvaneAccountSession::logError(const QString& category, const QString& message,
                                     const std::optional<QString>& error, const QString& errorType)
{
    // Stays empty when there is no error text, and errorType is then dropped as well.
    std::optional<LoggedError> logged;
    if (error)
        logged = LoggedError{errorType, *error};
    m_s.log->add(DiagnosticLog::Level::Error, category, message, logged);
}

// ---- reads -----------------------------------------------------------------

std::optional<CorvaneSessionInfo> CorvaneAccountSession::currentSession()
{
    // The answer joins two sources: id and email come from the manager's state in memory, the
    // token from secure storage. If either is missing there is no session.
    const CorvaneAccount* account = m_manager->state().account();
    if (!account)
        return std::nullopt;
    // Read anew on each call, so a token replaced in storage is picked up. The slug and the key
    // must match those used in bridgeFirestoreSdk.
    KeychainStorage storage(kAppSlug, std::nullopt, *m_s.secureStorage);
    const auto stored = storage.getJSON<StoredSession>(KeychainStorage::Keys::session);
    if (!stored)
        return std::nullopt;
    return CorvaneSessionInfo{stored->cas, account->corvaneAccountId.raw, account->emailPrimary};
}

void CorvaneAccountSession::applyFirebaseAuthState(const AuthState& state)
{
    // This is the uid of the database user, not the Corvane account id that firebaseMirrorState
    // carries. A signed-in state that comes without a user counts as no uid.
    setCorvaneAccountUID(state.isSignedIn() && state.user ? std::optional<QString>(state.user->uid) : std::nullopt);
}

void CorvaneAccountSession::evaluateConsentConfirm(const QString& afterMethod)
{
    if (afterMethod != QLatin1String("apple_native"))
        return;
    // Anything other than a plain true, such as an unknown answer, leaves the consent flag as it
    // was.
    if (m_manager->lastAppleSignInIsNewUser() != true)
        return;
    const auto session = currentSession();
    // The marker goes to the settings as well as to the flag below, so that restoreOnLaunch can
    // raise the flag again if the app is closed before the user confirms.
    ConsentService::markPendingConfirm(session ? std::optional<QString>(session->accountID) : std::nullopt,
                                       *m_s.settings);
    setNeedsConsentConfirm(true);
}

// ---- sign-in ---------------------------------------------------------------

QCoro::Task<bool> CorvaneAccountSession::signInWithBrowser(std::optional<OAuthProviderHint> provider)
{
    setLastError(std::nullopt, false);
    const std::optional<WindowAnchor> anchor = m_s.presentationAnchor ? m_s.presentationAnchor() : std::nullopt;
    // Returns before setAuthorizing(true), so there is no authorizing state to undo on this path.
    if (!anchor) {
        setLastError(kNoAnchorMessage, false);
        logError(QStringLiteral("auth"), QStringLiteral("signInWithBrowser aborted: no presentation anchor"));
        co_return false;
    }
    QPointer<CorvaneAccountSession> self(this);
    // From here each path that resumes with a live session must end in setAuthorizing(false):
    // success does so inside finishSignIn, the failures at the bottom. A return added in between
    // would leave the interface waiting.
    setAuthorizing(true);
    logInfo(QStringLiteral("auth"), QStringLiteral("signInWithBrowser begin provider=") + providerName(provider) +
                                        QStringLiteral(" transport=") + QStringLiteral("system_browser"));

    // Copies for the lambda: GCC 12 miscompiles a coroutine's lambda that
    // captures the coroutine's own parameters.
    const std::optional<OAuthProviderHint> hint = provider;
    QCoro::Task<SignInAttempt> attempting = attemptSignIn(
        [this, anchor, hint] { return m_manager->signIn(anchor, hint, std::nullopt); });
    const SignInAttempt attempt = co_await std::move(attempting);
    if (!self)
        co_return false;

    // The result is true once the account is there, even if the database mirror then fails. That
    // failure shows in firebaseMirrorState and lastErrorMessage instead.
    if (attempt.account) {
        QCoro::Task<> finishing = finishSignIn(*attempt.account, QStringLiteral("signInWithBrowser ok"));
        co_await std::move(finishing);
        co_return true;
    }
    // Closing the sign-in is the user's choice, so it leaves no message and is logged as
    // information.
    if (attempt.corvaneFailure && attempt.corvaneFailure->kind() == CorvaneError::Kind::AuthorizationCancelled) {
        setLastError(std::nullopt, false);
        logInfo(QStringLiteral("auth"), QStringLiteral("signInWithBrowser cancelled by user"));
    } else if (attempt.corvaneFailure) {
        const QString description = setLastErrorFrom(*attempt.corvaneFailure);
        logError(QStringLiteral("auth"), QStringLiteral("signInWithBrowser CorvaneError"), description,
                 QStringLiteral("mk::CorvaneError"));
    } else {
        setLastError(attempt.otherFailure, false);
        logError(QStringLiteral("auth"), QStringLiteral("signInWithBrowser failed"), attempt.otherFailure,
                 QStringLiteral("std::exception"));
    }
    setAuthorizing(false);
    co_return false;
}

QCoro::Task<CorvaneAccountSession::AppleSignInOutcome> CorvaneAccountSession::signInWithApple()
{
    setLastError(std::nullopt, false);
    const std::optional<WindowAnchor> anchor = m_s.presentationAnchor ? m_s.presentationAnchor() : std::nullopt;
    if (!anchor)
        co_return AppleSignInOutcome::failed(QStringLiteral("no_anchor"));
    QPointer<CorvaneAccountSession> self(this);
    setAuthorizing(true);

    // The lambda captures the anchor by value, and this through a plain pointer that attemptSignIn
    // uses as it calls the lambda, before the first suspension here.
    QCoro::Task<SignInAttempt> attempting = attemptSignIn(
        [this, anchor] { return m_manager->signInWithApple(anchor, std::nullopt); });
    const SignInAttempt attempt = co_await std::move(attempting);
    if (!self)
        co_return AppleSignInOutcome::failed(QStringLiteral("unknown"));

    if (attempt.account) {
        QCoro::Task<> finishing = finishSignIn(*attempt.account, QStringLiteral("signInWithApple ok"));
        co_await std::move(finishing);
        co_return AppleSignInOutcome::signedIn();
    }
    if (attempt.corvaneFailure && attempt.corvaneFailure->kind() == CorvaneError::Kind::AuthorizationCancelled) {
        setLastError(std::nullopt, false);
        setAuthorizing(false);
        co_return AppleSignInOutcome::cancelled();
    }
    if (attempt.corvaneFailure) {
        const QString description = setLastErrorFrom(*attempt.corvaneFailure);
        // Without native Sign in with Apple (every Linux desktop) the browser
        // takes over: the expected path, so no error and no error telemetry.
        const bool noNativeSignIn = attempt.corvaneFailure->kind() == CorvaneError::Kind::AuthorizationFailed &&
                                    attempt.corvaneFailure->reason() == QLatin1String("siwa_unavailable");
        m_s.log->add(noNativeSignIn ? DiagnosticLog::Level::Info : DiagnosticLog::Level::Error, QStringLiteral("auth"),
                     QStringLiteral("signInWithApple CorvaneError"),
                     LoggedError{QStringLiteral("mk::CorvaneError"), description});
        setAuthorizing(false);
        // Just this reason becomes the unavailable outcome. The siwa_unavailable reason tested
        // above changes the log level, not the outcome, which is failed with the description.
        if (attempt.corvaneFailure->kind() == CorvaneError::Kind::AuthorizationFailed &&
            attempt.corvaneFailure->reason() == QLatin1String("apple_authcode_unavailable"))
            co_return AppleSignInOutcome::unavailable(attempt.corvaneFailure->reason());
        // A failure outcome always carries some reason: with an empty description lastErrorMessage
        // stays unset, and the caller gets "unknown".
        co_return AppleSignInOutcome::failed(description.isEmpty() ? QStringLiteral("unknown") : description);
    }
    setLastError(attempt.otherFailure, false);
    logError(QStringLiteral("auth"), QStringLiteral("signInWithApple failed"), attempt.otherFailure,
             QStringLiteral("std::exception"));
    setAuthorizing(false);
    co_return AppleSignInOutcome::failed(attempt.otherFailure.value_or(QStringLiteral("unknown")));
}

// Both parameters are taken by value because the coroutine suspends before it uses okEvent, and a
// reference could outlive what it refers to.
QCoro::Task<> CorvaneAccountSession::finishSignIn(CorvaneAccount account, QString okEvent)
{
    QPointer<CorvaneAccountSession> self(this);
    QCoro::Task<> mirroring = bridgeFirestoreSdk(std::move(account));
    co_await std::move(mirroring);
    if (!self)
        co_return;
    copyDeprecationNotice();
    logInfo(QStringLiteral("auth"), okEvent);
    // Comes last, so that by the time observers hear that authorizing ended, the mirror state and
    // the deprecation notice are already settled.
    setAuthorizing(false);
}

QString CorvaneAccountSession::setLastErrorFrom(const CorvaneError& failure)
{
    // A sentence from describeFailure wins even when it is empty; only nullopt falls back to the
    // failure's own words. An empty result publishes no message, yet the network flag is still set
    // from the kind: an empty sentence for NetworkUnavailable gives no message with the flag true.
    std::optional<QString> local = m_s.describeFailure ? m_s.describeFailure(failure) : std::nullopt;
    const QString description = local ? *local : failure.errorDescription();
    setLastError(description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                 failure.kind() == CorvaneError::Kind::NetworkUnavailable);
    return description;
}

// ---- restore and sign-out --------------------------------------------------

QCoro::Task<bool> CorvaneAccountSession::restoreOnLaunch()
{
    QPointer<CorvaneAccountSession> self(this);
    // A stored session is no sign-out while it is being restored.
    const AuthService::RestoreHold hold(m_authService);
    std::optional<CorvaneAccount> account;
    try {
        QCoro::Task<std::optional<CorvaneAccount>> restoring = m_manager->restore(true);
        account = co_await std::move(restoring);
    } catch (...) {
        // A restore that throws is treated like one that finds nothing: the text of the last error
        // is cleared, its network flag is kept, and the caller gets false.
        account.reset();
    }
    if (!self)
        co_return false;
    if (!account) {
        logInfo(QStringLiteral("launch"), QStringLiteral("no stored Corvane session; showing sign-in"));
        setLastError(std::nullopt, m_lastErrorWasNetwork);
        co_return false;
    }
    // Done before the mirror step, so the consent flag does not wait for the network. The account
    // id is lowered before comparing, so the marker has to be in lower case: an id "AB12" matches
    // the marker "ab12". A marker for another account lowers the flag.
    const std::optional<QString> marker = ConsentService::pendingConfirmCaId(*m_s.settings);
    setNeedsConsentConfirm(marker && *marker == account->corvaneAccountId.raw.toLower());
    QCoro::Task<> mirroring = bridgeFirestoreSdk(*account);
    co_await std::move(mirroring);
    // Still true, because the account was restored; only the steps that need the session object
    // are skipped.
    if (!self)
        co_return true;
    // A restore succeeds without the database. This call starts the chain of retries, and
    // retryMirror keeps it going.
    retryMirrorIfOffline();
    copyDeprecationNotice();
    logInfo(QStringLiteral("launch"), QStringLiteral("restored the stored Corvane session"));
    setDidJustRestore(true);
    m_justRestoredTimer.start();
    co_return true;
}

void CorvaneAccountSession::retryMirrorIfOffline()
{
    // A client that kept its user needs no mirror to show the account: its
    // tokens refresh by themselves once the network is back.
    if (!m_mirrorFailedForNetwork || !hasAccount() || !m_s.auth || m_s.auth->currentUser()) {
        // Nothing is left to retry, or a retry could not help. The delay returns to its starting
        // value, so a later outage does not begin with a long wait.
        m_mirrorRetryTimer.stop();
        m_mirrorRetryDelay = m_s.mirrorRetryDelay;
        return;
    }
    // Starts with the current delay and doubles it for the next round. With the defaults of 5
    // seconds and 5 minutes the waits are 5, 10, 20, 40, 80 and 160 seconds, then 300 each time,
    // as 320 is over the cap.
    m_mirrorRetryTimer.start(m_mirrorRetryDelay);
    m_mirrorRetryDelay = std::min(m_mirrorRetryDelay * 2, m_s.mirrorRetryMaxDelay);
}

QCoro::Task<> CorvaneAccountSession::retryMirror()
{
    QPointer<CorvaneAccountSession> self(this);
    // Checked again because the user may have signed out, or the database client may have gained a
    // user, while the timer ran. In both cases the call below takes its stopping branch and resets
    // the delay.
    if (hasAccount() && m_s.auth && !m_s.auth->currentUser()) {
        QCoro::Task<> again = renewDatabaseSignIn();
        co_await std::move(again);
    }
    // The attempt just made has set m_mirrorFailedForNetwork anew, so this either plans the next
    // round or ends the chain.
    if (self)
        retryMirrorIfOffline();
}

bool CorvaneAccountSession::hasAccount() const
{
    return m_manager->state().account() != nullptr;
}

QCoro::Task<> CorvaneAccountSession::renewDatabaseSignIn()
{
    const CorvaneAccount* account = m_manager->state().account();
    if (!account)
        co_return;
    logInfo(QStringLiteral("mirror"), QStringLiteral("renewing the hosted-database sign-in"));
    // The account is passed as a copy, because the manager may change its state while the mirror
    // is suspended. The pointer is not used after this.
    QCoro::Task<> mirroring = bridgeFirestoreSdk(*account);
    co_await std::move(mirroring);
}

QCoro::Task<> CorvaneAccountSession::signOut()
{
    QPointer<CorvaneAccountSession> self(this);
    // A failure of the manager does not stop the sign-out: the local steps below run either way,
    // so the user is never kept signed in by a server that cannot be reached.
    try {
        QCoro::Task<void> signingOut = m_manager->signOut();
        co_await std::move(signingOut);
    } catch (const std::exception& e) {
        if (self)
            m_s.log->add(DiagnosticLog::Level::Warn, QStringLiteral("auth"),
                         QStringLiteral("manager.signOut() failed (continuing with local sign-out)"),
                         LoggedError::of(e));
    } catch (...) {
    }
    if (!self)
        co_return;
    // Stopping the timer ends a planned retry. Clearing the flag keeps retryMirrorIfOffline from
    // planning another on the strength of an old failure.
    m_mirrorRetryTimer.stop();
    m_mirrorFailedForNetwork = false;
    if (AuthService* service = m_authService)
        service->signOut();
    setMirrorState(FirebaseMirrorState::idle());
    setCorvaneAccountUID(std::nullopt);
    // Without this the marker would outlast the sign-out, and restoring the same account later
    // would ask for consent again.
    ConsentService::removePendingConfirm(*m_s.settings);
    setNeedsConsentConfirm(false);
}

// ---- the custom-token mirror -----------------------------------------------

QCoro::Task<> CorvaneAccountSession::bridgeFirestoreSdk(CorvaneAccount account)
{
    QPointer<CorvaneAccountSession> self(this);
    setMirrorState(FirebaseMirrorState::minting());
    // Each run judges the network anew. Only a transport failure of that kind or an unavailable
    // database sets the flag again, so other failures are not retried by the timer.
    m_mirrorFailedForNetwork = false;

    // The token comes from secure storage, not from the account parameter, which serves only for
    // its id at the end.
    KeychainStorage storage(kAppSlug, std::nullopt, *m_s.secureStorage);
    const auto stored = storage.getJSON<StoredSession>(KeychainStorage::Keys::session);
    if (!stored) {
        // Ends here without touching lastErrorMessage and, with the network flag just cleared,
        // without a retry.
        setMirrorState(FirebaseMirrorState::failed(QStringLiteral("no_cas_in_keychain")));
        logError(QStringLiteral("mirror"),
                 QStringLiteral("bridgeFirestoreSdk: no CAS in keychain (data-plane sign-in skipped)"));
        co_return;
    }

    std::optional<FirebaseMirrorClient::MirrorResponse> minted;
    // The failure text goes to the mirror state and the log, the sentence to lastErrorMessage.
    // Both are collected here and reported together further down, after the check that the session
    // still exists.
    std::optional<QString> mirrorFailure;
    // What the screen says of it: a status code or a server's body is no
    // message for a person.
    QString mirrorSentence;
    std::optional<QString> otherFailure;
    // What the screen says of otherFailure, when not the failure itself.
    QString otherSentence;
    QString otherType;
    try {
        QCoro::Task<FirebaseMirrorClient::MirrorResponse> minting = m_firebaseMirrorClient->mintCustomToken(
            stored->cas);
        minted = co_await std::move(minting);
    } catch (const FirebaseMirrorClient::MirrorError& e) {
        mirrorFailure = e.description();
        mirrorSentence = FirebaseMirrorClient::sentenceFor(e);
        // The mint is the same service as the sign-in: where the app says a
        // failure of that service better, it says this one too.
        if (m_s.describeFailure && e.kind() == FirebaseMirrorClient::MirrorError::Kind::http && e.status() >= 500)
            if (auto local = m_s.describeFailure(CorvaneError::serverError(e.status())))
                mirrorSentence = *local;
    } catch (const FirebaseMirrorClient::TransportError& e) {
        // A certificate not trusted will not go away by itself: it is said
        // as the setting to change, not retried as an offline network.
        const CorvaneError failure = CorvaneError::transportFailure(e.kind(), m_s.endpoints.identityURL);
        m_mirrorFailedForNetwork = failure.kind() == CorvaneError::Kind::NetworkUnavailable;
        otherSentence = failure.errorDescription();
        otherFailure = e.description();
        otherType = QStringLiteral("mk::FirebaseMirrorClient::TransportError");
    } catch (const std::exception& e) {
        otherFailure = QString::fromUtf8(e.what());
        otherType = QStringLiteral("std::exception");
    }
    if (!self)
        co_return;

    if (minted) {
        // Found only after a token was minted. It is reported like a failed sign-in, but the
        // network flag stays false, so no retry is planned.
        if (!m_s.auth) {
            otherFailure = QStringLiteral("The hosted database is not configured.");
            otherType = QStringLiteral("mk::auth::AuthError");
        } else {
            QCoro::Task<auth::AuthResult<auth::User>> signingIn = m_s.auth->signInWithCustomToken(minted->customToken);
            const auth::AuthResult<auth::User> signedIn = co_await std::move(signingIn);
            if (!self)
                co_return;
            if (!signedIn) {
                // An unavailable service counts as a network failure, which lets
                // retryMirrorIfOffline try again after a restore.
                m_mirrorFailedForNetwork = signedIn.error().code == auth::AuthErrorCode::unavailable;
                otherFailure = signedIn.error().message;
                otherType = QStringLiteral("mk::auth::AuthError");
            }
        }
    }

    // This and otherFailure are never both set: they come from different catch clauses, and the
    // database sign-in is tried only when minting succeeded.
    if (mirrorFailure) {
        setMirrorState(
            FirebaseMirrorState::failed(mirrorFailure->isEmpty() ? QStringLiteral("mirror_failed") : *mirrorFailure));
        // Passes the present network flag back in, so a mirror failure replaces the sentence but
        // leaves the flag as the last sign-in or restore set it.
        setLastError(mirrorSentence, m_lastErrorWasNetwork);
        logError(QStringLiteral("mirror"), QStringLiteral("Firestore mirror MirrorError"), mirrorFailure,
                 QStringLiteral("mk::FirebaseMirrorClient::MirrorError"));
        co_return;
    }
    if (otherFailure) {
        setMirrorState(FirebaseMirrorState::failed(*otherFailure));
        setLastError(otherSentence.isEmpty() ? *otherFailure : otherSentence, m_lastErrorWasNetwork);
        logError(QStringLiteral("mirror"), QStringLiteral("Firestore mirror sign-in failed"), otherFailure, otherType);
        co_return;
    }

    // Awaited before the state becomes signedIn, so observers of that state find the identity
    // lookup already finished. Its result is not used here.
    QCoro::Task<std::optional<QString>> resolving = m_s.identity->resolve(false);
    co_await std::move(resolving);
    if (!self)
        co_return;
    // minted has a value at this point, since a mint that threw has set one of the failures and
    // returned above. The uid published is the Corvane account id; the legacy uid and the project
    // come from the mint's response.
    setMirrorState(FirebaseMirrorState::signedIn(account.corvaneAccountId.raw, minted->legacyUid, minted->projectId));
    logInfo(QStringLiteral("mirror"), QStringLiteral("Firestore custom-token mirror signed in (project=") +
                                          minted->projectId + QStringLiteral(")"));
}

} // namespace mk
