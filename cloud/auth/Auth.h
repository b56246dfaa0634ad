#pragma once

#include "cloud/auth/AuthBackend.h"
#include "cloud/auth/AuthError.h"
#include "cloud/auth/IDTokenResult.h"
#include "cloud/auth/User.h"
#include "cloud/docdb/Database.h"
#include "platform/Clock.h"
#include "platform/SecureStorage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace mk::auth {

using AuthStateListener = std::function<void(const std::optional<User>&)>;

// Names one registered state listener.
struct AuthStateListenerHandle {
    quint64 id = 0;
};

// The client half of the authentication stand-in, one per simulated user: it
// signs in with a custom token, holds the session's ID token (refreshing it
// before it runs out), tells listeners about sign-in and sign-out, and feeds
// the caller's identity to database clients. Every token it accepts is
// verified against the server's public key first.
//
// Lives on the thread that created it (the GUI thread). No call waits for the
// server: completions and listener calls arrive on this thread later, never
// inside the call that caused them, and a state change reaches the listeners
// before the completion of the operation that made it. The state changes in
// the order the calls were made: an answer that comes back after a sign-out
// or a later sign-in overtook it is dropped. A completion still pending when
// the client is destroyed is never called.
class Auth : public QObject {
    Q_OBJECT
public:
    // An ID token is refreshed once it has less than this left.
    static constexpr qint64 refreshMarginSeconds = 300;

    // The clock decides expiry on this side; it must outlive the client.
    explicit Auth(std::shared_ptr<AuthBackend> server, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Ends the session (on the server too, unless it is kept, see
    // keepSessionIn); database clients fed by this one see nobody signed in.
    ~Auth() override;

    // Keeps the session as one secret item of `storage` (which must outlive
    // the client): written on every sign-in and every refresh (a refresh
    // token is good once, so the rotated one must be the one kept), removed
    // on sign-out and when the server refuses a refresh as ended. A session
    // kept by an earlier run is taken up at once, its user current before
    // any network answers; an expired ID token in it is refreshed by the
    // first token request that reaches the server.
    void keepSessionIn(SecureStorage& storage, QString service, QString account);

    // Verifies the token (signature, ES256, issuer, audience, subject,
    // times), exchanges it for an ID token and makes its user the current
    // one. A refused token leaves the current user as it was.
    using SignInCallback = std::function<void(const AuthResult<User>&)>;
    void signInWithCustomToken(const QString& customToken, SignInCallback done);
    QCoro::Task<AuthResult<User>> signInWithCustomToken(QString customToken);

    std::optional<User> currentUser() const;

    // The current ID token and its claims; a new one when asked to, or when
    // the held one has (nearly) expired. Fails with noCurrentUser when nobody
    // is signed in. Callers asking while a refresh is on its way share it (a
    // refresh token is good once); a refresh emits idTokenChanged before its
    // completions run.
    using TokenCallback = std::function<void(const AuthResult<IDTokenResult>&)>;
    void getIDTokenResult(bool forcingRefresh, TokenCallback done);
    QCoro::Task<AuthResult<IDTokenResult>> getIDTokenResult(bool forcingRefresh = false);

    // The listener is called with the current user (or none) soon after it
    // is added, then after every sign-in and sign-out. Removing a handle
    // stops its calls at once, even those on their way; removing twice is
    // harmless.
    AuthStateListenerHandle addStateDidChangeListener(AuthStateListener listener);
    void removeStateDidChangeListener(AuthStateListenerHandle handle);

    // Forgets the user at once and tells the server to end the session
    // without waiting for it. Sign-ins still on their way are dropped.
    void signOut();

    // The caller a database client acts for: taken from the current ID token
    // (uid, "legacy_uid", "email"), none when signed out. Safe to call from
    // any thread, and safe to outlive this object.
    docdb::Database::IdentityProvider identityProvider() const;

signals:
    // The ID token the client now holds (empty once signed out), emitted
    // the moment it changes, before any state listener hears of it: a
    // remote database must act for the new user before the app does.
    void idTokenChanged(const QString& idToken);

private:
    struct Session {
        User user;
        QString idToken;
        VerifiedToken verified;
        QString refreshToken;
        // This client's name for the session, sent with every refresh: the
        // server answers a repeated refresh only to the client that made it.
        QString clientId;
    };
    struct IdentityCell {
        mutable std::mutex mutex;
        std::optional<docdb::CallerIdentity> caller;
    };
    // Where the server's answers come in, from whatever thread: posted to
    // this object while it lives, dropped once it is gone.
    struct Inbox {
        std::mutex mutex;
        Auth* target = nullptr;
    };
    struct SignInAttempt {
        QString customToken;
        QString uid; // the custom token's, once checked
        quint64 ticket = 0;
        quint64 signOuts = 0; // sign-outs before it started
        SignInCallback done;
    };

    template <typename T>
    AuthBackend::Done<T> onThisThread(std::function<void(const AuthResult<T>&)> handle);
    void post(std::function<void()> fn);
    bool overtaken(const SignInAttempt& attempt) const;
    void exchange(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<TokenVerifiers>& verifiers);
    void finishSignIn(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<SignInGrant>& grant);
    void complete(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<User>& result);
    void answerToken(bool forcingRefresh, TokenCallback done);
    void refreshed(quint64 epoch, const AuthResult<SignInGrant>& fresh);
    AuthResult<IDTokenResult> takeRefresh(const AuthResult<SignInGrant>& fresh);
    AuthResult<IDTokenResult> currentToken() const;
    void revoke(const QString& refreshToken);
    void startRefresh();
    void setSession(std::optional<Session> session);
    void publishCaller();
    void storeSession();
    std::optional<Session> storedSession() const;
    void notifyListeners(std::vector<quint64> ids);

    std::shared_ptr<AuthBackend> m_server;
    const Clock& m_clock;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    std::optional<Session> m_session;
    // The server's checkers, from the first sign-in on.
    std::optional<TokenVerifiers> m_verifiers;
    // Changes with every sign-in and sign-out: a refresh answer for an
    // earlier session is not taken.
    quint64 m_epoch = 0;
    quint64 m_signOuts = 0;
    quint64 m_signInsStarted = 0;
    // The latest started sign-in that took effect: an earlier one answered
    // after it is dropped.
    quint64 m_signInTaken = 0;
    bool m_refreshing = false;
    std::vector<TokenCallback> m_refreshWaiters;
    std::shared_ptr<IdentityCell> m_identity = std::make_shared<IdentityCell>();
    std::map<quint64, AuthStateListener> m_listeners;
    quint64 m_nextListener = 1;
    struct KeptItem {
        SecureStorage* storage = nullptr;
        QString service;
        QString account;
    };
    std::optional<KeptItem> m_kept;
};

} // namespace mk::auth
