#pragma once

#include "cloud/identity/AuthorizationRequest.h"
#include "cloud/identity/GuessLimiter.h"
#include "cloud/identity/IdentityAccountRequest.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QHttpServerResponse;

namespace mk {

class IdentityAccounts;
class PasswordWork;

// GET and POST /authorize: checks the request, shows the sign-in page, and on
// a good form sends the browser back to the app with a fresh authorization
// code. Each page carries a one-time form id that stands for its checked
// request, so a form posts only once and only from a page this server gave.
// Passwords are hashed and checked on PasswordWork's threads; a submitted
// form is answered when that is done.
class SignInFlow {
public:
    using Reply = std::function<void(QHttpServerResponse&&)>;

    explicit SignInFlow(IdentityAccounts& accounts);
    ~SignInFlow();

    QHttpServerResponse show(const IdentityAccountRequest& request);
    // `reply` runs once, now or after the password work; never after this
    // object is gone.
    void submit(const IdentityAccountRequest& request, const Reply& reply);

    static constexpr int maxPendingForms = 256;
    static constexpr qsizetype maxPasswordLength = 1024;
    static constexpr qsizetype minPasswordLength = 8;
    // Failed sign-ins before tries from one address are slowed: more than
    // for one account, since many people may share an address.
    static constexpr int kFreeFailuresPerAddress = 20;
    // Password checks running or waiting at once; more are told to try again.
    static constexpr int kMaxPasswordWork = 64;

private:
    QHttpServerResponse page(const AuthorizationRequest& request, const QString& email, const QString& message);
    // The code goes back to the app through the page that says the user is in.
    QHttpServerResponse redirectWithCode(const AuthorizationRequest& request, const QString& accountId, bool created);
    static QHttpServerResponse redirectTo(const QString& location);
    void signIn(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                const QString& address, const Reply& reply);
    void createAccount(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                       const Reply& reply);

    IdentityAccounts& m_accounts;
    // Password guesses, per account (its e-mail) and per client address.
    GuessLimiter m_accountGuesses{QStringLiteral("account")};
    GuessLimiter m_addressGuesses{QStringLiteral("address"), GuessLimiter::Limits{kFreeFailuresPerAddress}};
    // Last, so it goes first: no finished check reaches a half-destroyed flow.
    std::unique_ptr<PasswordWork> m_work;
};

} // namespace mk
