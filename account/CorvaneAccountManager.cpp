/*
 * Runs the account's session from sign-in to sign-out on top of an HTTP client, a browser driver
 * and a keyed store. Both sign-in paths obtain an authorization, trade it at the server for a
 * session, write that session to the store and only then announce the signed-in state. Restore and
 * recovery read the same stored item and renew it with its refresh token. Coroutines that touch
 * members after an await first test a weak reference to m_alive, because the manager can be
 * destroyed while they wait.
 */
#include "account/CorvaneAccountManager.h"

#include "account/AuthClientBodies.h"
#include "account/CorvaneRedaction.h"
#include "platform/Clock.h"
#include "platform/SecureStorage.h"
#include "platform/SystemLog.h"

namespace mk {

namespace {

const QString kExchangePath = QStringLiteral("/api/app-sessions/exchange");

// The function-local static is built on first use, so the hook can be installed whatever the order
// in which globals are constructed. One hook serves the whole process, not one per manager.
std::function<void(std::optional<WindowAnchor>)>& activateHook()
{
    static std::function<void(std::optional<WindowAnchor>)> hook;
    return hook;
}

// Thrown out of a task whose manager went away while it waited.
CorvaneError managerGone()
{
    return CorvaneError::authorizationCancelled();
}

} // namespace

// The configuration comes first, completed with an install ID if it has none, because the store,
// client and driver below are all built from m_config.
CorvaneAccountManager::CorvaneAccountManager(const CorvaneConfig& config, Services services, QObject* parent)
    : QObject(parent),
      m_config(config.installID ? config : config.withAutoInstallID(services.secureStorage)),
      m_clock(services.clock),
      m_appleDriverFactory(services.appleDriverFactory ? std::move(services.appleDriverFactory)
                                                       : UnavailableSignInWithAppleDriver::factory())
{
    // Shared ownership lets the client's callbacks hold the store weakly: a refresh that ends
    // after the manager is gone finds no store and writes nothing.
    m_storage = std::make_shared<KeychainStorage>(m_config.appSlug, m_config.keychainAccessGroup,
                                                  services.secureStorage);
    try {
        m_dpopSigner = DPoPSigner::create(&services.secureStorage, m_clock);
    } catch (const std::exception&) {
        // Without a signer requests go without proofs.
    }
    // The signer pointer is borrowed, and null when creation failed above. m_dpopSigner is
    // declared before m_authClient, so the signer is destroyed after the client that uses it.
    m_authClient = std::make_unique<AuthClient>(m_config, m_dpopSigner.get(), nullptr, m_clock);
    m_oauthDriver = std::make_unique<OAuthDriver>(m_config, services.desktop, services.browserTimeout);

    // This callback captures the manager itself and therefore needs the liveness test. The two
    // below capture only the store and the clock.
    m_authClient->onDeprecationNotice =
        [this, alive = std::weak_ptr<bool>(m_alive)](const QList<CorvaneDeprecationNotice>& notices) {
            if (!alive.expired())
                handleDeprecationNotices(notices);
        };
    std::weak_ptr<KeychainStorage> storage = m_storage;
    // Reads the store on every call instead of keeping a copy, so the client sees a session
    // written by a later sign-in or refresh.
    m_authClient->currentSessionProvider = [storage]() -> std::optional<StoredSession> {
        const auto s = storage.lock();
        if (!s)
            return std::nullopt;
        return s->getJSON<StoredSession>(KeychainStorage::Keys::session);
    };
    // A plain pointer, so the injected clock must outlive every refresh that can still call this
    // callback.
    Clock* clock = &m_clock;
    // The stored refresh token tells whether the answer still belongs to the current session. If
    // token A was spent and A is still stored, the rotated session replaces it. If a new sign-in
    // has stored C meanwhile, or a sign-out has removed the item, the answer is dropped.
    m_authClient->onSessionRefreshed = [storage, clock](const QString& spentToken, const CasResponse& response) {
        const auto s = storage.lock();
        if (!s)
            return;
        const std::optional<StoredSession> stored = s->getJSON<StoredSession>(KeychainStorage::Keys::session);
        // A session written since (another sign-in) is never overwritten.
        if (!stored || !stored->refreshToken || *stored->refreshToken != spentToken)
            return;
        const StoredSession rotated{
            response.cas,       response.refreshToken,
            response.expiresAt, CorvaneAccount{response.corvaneAccountId, response.email, std::nullopt},
            response.appSlug,   clock->now()};
        // A failed write is logged and goes no further, so it does not turn a refresh that
        // succeeded into an exception inside the client.
        try {
            s->setJSON(rotated, KeychainStorage::Keys::session);
        } catch (const std::exception& e) {
            SystemLog::error(QStringLiteral("session persist after refresh failed: ") + QString::fromUtf8(e.what()));
        }
    };
}

// Releasing the only strong reference expires the weak ones held by waiting tasks and callbacks.
// It happens in the destructor body, before any member is destroyed, so a callback that runs while
// the client or driver is torn down already sees the manager as gone.
CorvaneAccountManager::~CorvaneAccountManager()
{
    *m_alive = false;
    m_alive.reset();
}

// ---- state and observation ------------------------------------------------

void CorvaneAccountManager::transition(const State& state)
{
    if (!(m_state == state)) {
        m_state = state;
        emit stateChanged();
    }
    // Handlers are copied under the lock and called outside it. The mutex is not recursive, so a
    // handler that subscribes or ends a subscription would otherwise deadlock. A handler removed
    // during the loop is still called from this copy, and the hash promises no calling order.
    QList<StateHandler> handlers;
    {
        std::lock_guard guard(m_handlers->lock);
        handlers = m_handlers->handlers.values();
    }
    for (const StateHandler& handler : handlers)
        handler(state);
}

StateSubscription CorvaneAccountManager::onStateChange(StateHandler handler)
{
    // A fresh key for each subscription: the same handler registered twice gets two entries, which
    // end separately.
    const QUuid id = QUuid::createUuid();
    {
        std::lock_guard guard(m_handlers->lock);
        m_handlers->handlers.insert(id, handler);
    }
    handler(m_state);
    // The table is held weakly, so a subscription may outlive the manager. Ending it then does
    // nothing.
    return StateSubscription([table = std::weak_ptr<HandlerTable>(m_handlers), id] {
        if (const auto t = table.lock()) {
            std::lock_guard guard(t->lock);
            t->handlers.remove(id);
        }
    });
}

void CorvaneAccountManager::setOffline(bool offline)
{
    if (m_isOffline == offline)
        return;
    m_isOffline = offline;
    emit isOfflineChanged();
}

void CorvaneAccountManager::setLastAppleSignInIsNewUser(std::optional<bool> value)
{
    if (m_lastAppleSignInIsNewUser == value)
        return;
    m_lastAppleSignInIsNewUser = value;
    emit lastAppleSignInIsNewUserChanged();
}

// Passing this as the context object also makes Qt discard calls still queued when the manager is
// destroyed.
void CorvaneAccountManager::handleDeprecationNotices(const QList<CorvaneDeprecationNotice>& notices)
{
    // Queued one by one, in order: observers see them after the request's
    // own work, and the last notice wins.
    for (const CorvaneDeprecationNotice& notice : notices)
        QMetaObject::invokeMethod(
            this, [this, notice] { applyDeprecationNotice(notice); }, Qt::QueuedConnection);
}

void CorvaneAccountManager::applyDeprecationNotice(const CorvaneDeprecationNotice& notice)
{
    if (m_lastDeprecationNotice != notice) {
        m_lastDeprecationNotice = notice;
        emit lastDeprecationNoticeChanged();
    }
    // A notice that is not for the client is published above but leaves the version policy alone.
    if (!notice.isClient())
        return;
    // Built from this notice alone: the two fields set to nullopt are cleared, not carried over
    // from an earlier policy.
    const LibVersionPolicy policy{notice.minVersion, notice.currentVersion, std::nullopt, notice.reason, std::nullopt};
    if (m_libVersionPolicy != policy) {
        m_libVersionPolicy = policy;
        emit libVersionPolicyChanged();
    }
}

// Separates a dead session from a passing fault. On true, restore and recovery delete the stored
// session; on false they keep it and go offline. Among server errors only "invalid_grant" counts,
// OAuth's code for a refresh token that is invalid, expired or revoked. A server error without a
// code is treated as passing.
bool CorvaneAccountManager::isDefinitiveAuthFailure(const CorvaneError& error)
{
    if (error.kind() == CorvaneError::Kind::SessionExpired)
        return true;
    return error.kind() == CorvaneError::Kind::ServerError && error.code() &&
           *error.code() == QLatin1String("invalid_grant");
}

std::optional<QString> CorvaneAccountManager::dpopThumbprint() const
{
    if (!m_dpopSigner)
        return std::nullopt;
    return m_dpopSigner->jktThumbprint();
}

std::optional<QString> CorvaneAccountManager::generateDPoPProof(const QUrl& htu, const QString& htm,
                                                                const std::optional<QString>& accessToken) const
{
    if (!m_dpopSigner)
        return std::nullopt;
    return m_dpopSigner->generateProof(htu, htm, accessToken);
}

// ---- stored session -------------------------------------------------------

std::optional<StoredSession> CorvaneAccountManager::readStoredSession()
{
    return m_storage->getJSON<StoredSession>(KeychainStorage::Keys::session);
}

void CorvaneAccountManager::deleteStoredSession()
{
    m_storage->deleteData(KeychainStorage::Keys::session);
}

// The common end of browser sign-in, restore and recovery. The write comes before the transition,
// so if setJSON throws, no subscriber has been told of a session that was not saved.
CorvaneAccount CorvaneAccountManager::complete(const CasResponse& exchange)
{
    const CorvaneAccount account{exchange.corvaneAccountId, exchange.email, std::nullopt};
    const StoredSession session{exchange.cas, exchange.refreshToken, exchange.expiresAt,
                                account,      exchange.appSlug,      m_clock.now()};
    m_storage->setJSON(session, KeychainStorage::Keys::session);
    transition(State::signedIn(account));
    return account;
}

// ---- sign-in --------------------------------------------------------------

CorvaneError CorvaneAccountManager::failSignIn(std::exception_ptr failure)
{
    // A CorvaneError passes through unchanged and another std::exception keeps only its text. This
    // preset is what remains for anything else that was thrown.
    CorvaneError error = CorvaneError::authorizationFailed(QStringLiteral("unknown_error"));
    try {
        std::rethrow_exception(failure);
    } catch (const CorvaneError& e) {
        error = e;
    } catch (const std::exception& e) {
        error = CorvaneError::authorizationFailed(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    transition(State::failed(error));
    return error;
}

QCoro::Task<CorvaneAccount> CorvaneAccountManager::signIn(std::optional<WindowAnchor> from,
                                                          std::optional<OAuthProviderHint> provider,
                                                          std::optional<QString> installID)
{
    // The window anchor is dropped for this scheme, since the system browser path takes none.
    if (m_config.preferredScheme == AuthScheme::SystemBrowser)
        co_return co_await signInViaSystemBrowser(provider, installID);
    co_return co_await runBrowserSignIn(false, from, provider, installID);
}

QCoro::Task<CorvaneAccount> CorvaneAccountManager::signInViaSystemBrowser(std::optional<OAuthProviderHint> provider,
                                                                          std::optional<QString> installID)
{
    co_return co_await runBrowserSignIn(true, std::nullopt, provider, installID);
}

QCoro::Task<CorvaneAccount> CorvaneAccountManager::runBrowserSignIn(bool systemBrowser,
                                                                    std::optional<WindowAnchor> from,
                                                                    std::optional<OAuthProviderHint> provider,
                                                                    std::optional<QString> installID)
{
    // Copied into the coroutine before the first await, because m_alive itself cannot be read once
    // the manager is gone.
    const std::weak_ptr<bool> alive = m_alive;
    transition(State::signingIn(true));
    std::exception_ptr failure;
    try {
        // One await per statement: a conditional around two awaits is
        // miscompiled by GCC 12 (a temporary is destroyed twice).
        QCoro::Task<OAuthAuthorizationResult> authorizing = systemBrowser
                                                                ? m_oauthDriver->authorizeViaSystemBrowser(provider)
                                                                : m_oauthDriver->authorize(from, provider);
        const OAuthAuthorizationResult authorization = co_await std::move(authorizing);
        if (alive.expired())
            throw managerGone();
        // The code is sent with the verifier from the same browser run. An install ID given by the
        // caller wins over the configured one.
        const ExchangeBody body{m_config.appSlug,           authorization.authorizationCode,
                                authorization.codeVerifier, m_config.redirectURI.toString(QUrl::FullyEncoded),
                                m_config.clientVersion,     installID ? installID : m_config.installID};
        const HttpResponse response = co_await m_authClient->performWithAuthRecovery(
            kExchangePath, "POST", CorvaneJSON::serialize(body.toJson()), std::nullopt, true);
        if (alive.expired())
            throw managerGone();
        // The status is looked at before the body is decoded, so a refused exchange is reported as
        // such and not as a malformed CasResponse.
        m_authClient->mapStatusError(response, kExchangePath);
        const CasResponse exchange = m_authClient->decode<CasResponse>(response, kExchangePath,
                                                                       QStringLiteral("CasResponse"));
        co_return complete(exchange);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the manager gone, the exception leaves as it is, because failSignIn would write the
    // state and call handlers. Otherwise the caller receives the same error that the failed state
    // carries.
    if (alive.expired())
        std::rethrow_exception(failure);
    throw failSignIn(failure);
}

QCoro::Task<CorvaneAccount> CorvaneAccountManager::signInWithApple(std::optional<WindowAnchor> from,
                                                                   std::optional<QString> installID)
{
    const std::weak_ptr<bool> alive = m_alive;
    transition(State::signingIn(true));
    // Cleared at the start so that a failed attempt does not leave the answer of an earlier
    // sign-in in place.
    setLastAppleSignInIsNewUser(std::nullopt);
    std::exception_ptr failure;
    try {
        // Each attempt makes its own driver. The coroutine owns it, so it lives through the wait
        // even if the manager does not.
        const std::unique_ptr<SignInWithAppleDriver> driver = m_appleDriverFactory(m_config);
        const SignInWithAppleDriver::AppleAuthorization authorization = co_await driver->authorize(from);
        if (alive.expired())
            throw managerGone();
        const AppleAuthcodeResponse response = co_await m_authClient->exchangeAppleAuthCode(
            authorization.authorizationCode, authorization.identityToken, installID);
        if (alive.expired())
            throw managerGone();
        // These four fields are what a stored session cannot do without, so an answer lacking one
        // of them fails the sign-in. The refresh token may be absent; restore then drops the
        // session once it has expired.
        if (!response.cas || !response.corvaneAccountId || !response.email || !response.expiresAt)
            throw CorvaneError::authorizationFailed(QStringLiteral("apple_authcode_unavailable"));
        const CorvaneAccount account{CorvaneAccountID{*response.corvaneAccountId}, *response.email, std::nullopt};
        // The app slug comes from the configuration here, whereas complete() takes it from the
        // answer.
        const StoredSession session{*response.cas, response.refreshToken, *response.expiresAt,
                                    account,       m_config.appSlug,      m_clock.now()};
        // Saved first, then the flags, then the transition: a handler told of the signed-in state
        // already finds the session stored and both flags up to date.
        m_storage->setJSON(session, KeychainStorage::Keys::session);
        setOffline(false);
        setLastAppleSignInIsNewUser(response.isNewUser);
        transition(State::signedIn(account));
        co_return account;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        std::rethrow_exception(failure);
    throw failSignIn(failure);
}

bool CorvaneAccountManager::resume(const QUrl& url)
{
    return m_oauthDriver->resume(url);
}

bool CorvaneAccountManager::cancelSignIn()
{
    return m_oauthDriver->cancelInFlight();
}

void CorvaneAccountManager::activateForAuthReturn(std::optional<WindowAnchor> bringing)
{
    // Does nothing until a hook has been installed.
    if (const auto& hook = activateHook())
        hook(bringing);
}

void CorvaneAccountManager::setActivateForAuthReturnHook(std::function<void(std::optional<WindowAnchor>)> hook)
{
    // Replaces any earlier hook; an empty function turns the activation off.
    activateHook() = std::move(hook);
}

// ---- restore, recovery and sign-out --------------------------------------

QCoro::Task<std::optional<CorvaneAccount>> CorvaneAccountManager::restore(bool)
{
    const std::optional<StoredSession> stored = readStoredSession();
    if (!stored)
        co_return std::nullopt;
    // An unexpired session is taken from the store without asking the server. If the server has
    // ended it, that shows only on a later request, which is the case recoverRejectedSession
    // handles.
    if (!stored->isExpired(m_clock.now())) {
        transition(State::signedIn(stored->account));
        co_return stored->account;
    }
    // Expired and without a refresh token, the session cannot be renewed, so it is removed and the
    // caller gets nothing.
    if (!stored->refreshToken) {
        deleteStoredSession();
        co_return std::nullopt;
    }

    const std::weak_ptr<bool> alive = m_alive;
    // The handlers below only record the failure. What to do about it is decided after the
    // liveness test, because that touches members.
    std::optional<CorvaneError> corvaneFailure;
    bool otherFailure = false;
    try {
        const CasResponse refreshed = co_await m_authClient->refreshSerialized(*stored->refreshToken);
        if (alive.expired())
            co_return std::nullopt;
        const CorvaneAccount account = complete(refreshed);
        setOffline(false);
        co_return account;
    } catch (const CorvaneError& e) {
        corvaneFailure = e;
    } catch (...) {
        otherFailure = true;
    }
    if (alive.expired())
        co_return std::nullopt;
    if (corvaneFailure && isDefinitiveAuthFailure(*corvaneFailure)) {
        deleteStoredSession();
        co_return std::nullopt;
    }
    Q_UNUSED(otherFailure);
    // Any other failure keeps the user signed in. For example, a session that expired an hour ago,
    // met by a refresh that cannot reach the server, still yields the stored account, with the
    // offline flag set and the stored item kept for another try.
    transition(State::signedIn(stored->account));
    setOffline(true);
    co_return stored->account;
}

// Unlike restore, this does not look at the expiry: the server has already refused the session, so
// it is renewed even when the clock still calls it valid.
QCoro::Task<bool> CorvaneAccountManager::recoverRejectedSession()
{
    const std::optional<StoredSession> stored = readStoredSession();
    if (!stored || !stored->refreshToken) {
        deleteStoredSession();
        transition(State::signedOut());
        co_return false;
    }
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<CorvaneError> corvaneFailure;
    try {
        const CasResponse refreshed = co_await m_authClient->refreshSerialized(*stored->refreshToken);
        if (alive.expired())
            co_return false;
        complete(refreshed);
        setOffline(false);
        co_return true;
    } catch (const CorvaneError& e) {
        corvaneFailure = e;
    } catch (...) {
    }
    if (alive.expired())
        co_return false;
    // Restore only returns nothing at this point. Here the user was signed in, so subscribers must
    // be told that this has ended.
    if (corvaneFailure && isDefinitiveAuthFailure(*corvaneFailure)) {
        deleteStoredSession();
        transition(State::signedOut());
        co_return false;
    }
    // True means still signed in, not renewed: the old session stays in the store.
    setOffline(true);
    co_return true;
}

QCoro::Task<void> CorvaneAccountManager::signOut()
{
    const std::weak_ptr<bool> alive = m_alive;
    // Revoking comes before the deletion because it needs the stored cas value.
    if (const std::optional<StoredSession> stored = readStoredSession()) {
        try {
            co_await m_authClient->revokeSession(stored->cas);
        } catch (...) {
            // Best effort: the local sign-out goes on.
        }
        if (alive.expired())
            co_return;
    }
    // Reached without a readable session too, so an item that no longer decodes is also removed.
    deleteStoredSession();
    transition(State::signedOut());
}

QCoro::Task<QString> CorvaneAccountManager::getAppDataToken()
{
    // Goes by the stored session, not by m_state, so it also works before restore has run.
    const std::optional<StoredSession> stored = readStoredSession();
    if (!stored)
        throw CorvaneError::notSignedIn();
    co_return co_await m_authClient->getAppDataToken(stored->cas);
}

} // namespace mk
