#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/IDTokenResult.h"
#include "cloud/auth/User.h"
#include "cloud/docdb/Database.h"
#include "platform/Clock.h"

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
// Lives on the thread that created it (the GUI thread). Completions and
// listener calls arrive there later, never inside the call that caused them:
// a state change reaches the listeners before the completion of the
// operation that made it.
class Auth : public QObject {
    Q_OBJECT
public:
    // An ID token is refreshed once it has less than this left.
    static constexpr qint64 refreshMarginSeconds = 300;

    // The clock decides expiry on this side; it must outlive the client.
    explicit Auth(std::shared_ptr<AuthBackend> server, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Ends the session; database clients fed by this one see nobody signed in.
    ~Auth() override;

    // Verifies the token (signature, ES256, issuer, audience, subject,
    // times), exchanges it for an ID token and makes its user the current
    // one. A refused token leaves the current user as it was.
    using SignInCallback = std::function<void(const AuthResult<User>&)>;
    void signInWithCustomToken(const QString& customToken, SignInCallback done);
    QCoro::Task<AuthResult<User>> signInWithCustomToken(QString customToken);

    std::optional<User> currentUser() const;

    // The current ID token and its claims; a new one when asked to, or when
    // the held one has (nearly) expired. Fails with noCurrentUser when nobody
    // is signed in.
    using TokenCallback = std::function<void(const AuthResult<IDTokenResult>&)>;
    void getIDTokenResult(bool forcingRefresh, TokenCallback done);
    QCoro::Task<AuthResult<IDTokenResult>> getIDTokenResult(bool forcingRefresh = false);
    // The same, answered within the call (a refresh emits idTokenChanged
    // before it returns): for a caller that cannot wait for this thread's
    // event loop, because this thread may be blocked waiting for that caller.
    AuthResult<IDTokenResult> idTokenResultNow(bool forcingRefresh);

    // The listener is called with the current user (or none) soon after it
    // is added, then after every sign-in and sign-out. Removing a handle
    // stops its calls at once, even those on their way; removing twice is
    // harmless.
    AuthStateListenerHandle addStateDidChangeListener(AuthStateListener listener);
    void removeStateDidChangeListener(AuthStateListenerHandle handle);

    // Ends the session on the server and forgets the user at once.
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
    };
    struct IdentityCell {
        mutable std::mutex mutex;
        std::optional<docdb::CallerIdentity> caller;
    };

    void post(std::function<void()> fn);
    AuthResult<User> signInNow(const QString& customToken);
    AuthResult<VerifiedToken> acceptIdToken(const QString& idToken) const;
    void setSession(std::optional<Session> session);
    void notifyListeners(std::vector<quint64> ids);

    std::shared_ptr<AuthBackend> m_server;
    const Clock& m_clock;
    std::optional<Session> m_session;
    std::shared_ptr<IdentityCell> m_identity = std::make_shared<IdentityCell>();
    std::map<quint64, AuthStateListener> m_listeners;
    quint64 m_nextListener = 1;
};

} // namespace mk::auth
