#pragma once

#include "cloud/identity/AuthorizationRequest.h"
#include "cloud/identity/GuessLimiter.h"
#include "cloud/identity/IdentityAccountRequest.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QHttpServerResponse;
class QThread;

namespace mk {

class IdentityAccounts;
class PasswordWork;

// GET and POST /authorize: checks the request, shows the sign-in page, and on
// a good form sends the browser back to the app with a fresh authorization
// code. Each page carries a one-time form id that stands for its checked
// request, so a form posts only once and only from a page this server gave.
// Passwords are hashed and checked on PasswordWork's threads; a submitted
// form is answered when that is done.
//
// Invariant: a request to create an account tells a stranger no more than a
// sign-in does: one for a taken e-mail is answered as a sign-in with the
// password given (under the sign-in's guess limits, after the same password
// work), and every one from an address counts against that address's
// allowance before the store is asked about the e-mail.
//
// Invariant: every per-address limit (guesses, accounts made, pages held)
// counts the client's address group (addressGroupKey), never one address
// of it: an IPv6 host that walks its /64 is one client.
class SignInFlow {
public:
    using Reply = std::function<void(QHttpServerResponse&&)>;

    explicit SignInFlow(IdentityAccounts& accounts);
    ~SignInFlow();

    QHttpServerResponse show(const IdentityAccountRequest& request);
    // `reply` runs once, now or after the password work; never after this
    // object is gone.
    void submit(const IdentityAccountRequest& request, const Reply& reply);
    // Replies that follow password work run on `thread` from now on.
    void finishWorkOn(QThread* thread);

    // Open sign-in pages per client address group (an IPv4 address, an
    // IPv6 /64); past it the group's oldest page expires. Past the total
    // (IdentityAccountSettings::maxPendingForms) the group holding the most
    // gives its oldest way.
    static constexpr int kMaxFormsPerAddress = 32;
    static constexpr qsizetype maxPasswordLength = 1024;
    static constexpr qsizetype minPasswordLength = 8;
    // Failed sign-ins before tries from one address are slowed: more than
    // for one account, since many people may share an address.
    static constexpr int kFreeFailuresPerAddress = 20;
    // Failed sign-ins at one account from everywhere before tries at it are
    // slowed: far more than one address gets at it, so a stranger's guesses
    // slow the stranger, and only a guessing crowd slows the account. An
    // address the account signed in from within a day is not slowed by it.
    static constexpr int kFreeFailuresPerAccount = 100;
    static constexpr qint64 kMaxAccountDelayMs = 5 * 60 * 1000;
    // Accounts asked for from one address before further tries are slowed,
    // made or not: as many as a family or an office makes in a day, too
    // few to sweep a list of e-mail addresses.
    static constexpr int kFreeCreationsPerAddress = 10;
    // Password checks running or waiting at once; more are told to try again.
    static constexpr int kMaxPasswordWork = 64;

private:
    // A page with a fresh form, filed for the client `address`.
    QHttpServerResponse page(const AuthorizationRequest& request, const QString& address, const QString& email,
                             const QString& message);
    // The code goes back to the app through the page that says the user is in.
    QHttpServerResponse redirectWithCode(const AuthorizationRequest& request, const QString& accountId, bool created);
    static QHttpServerResponse redirectTo(const QString& location);
    void signIn(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                const QString& address, const Reply& reply);
    void createAccount(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                       const QString& address, const Reply& reply);
    // Whether the address in `pair` (an e-mail and an address) signed in to
    // that account lately.
    bool knownAddress(const QString& pair, qint64 nowMs) const;

    IdentityAccounts& m_accounts;
    // Password guesses per account (its e-mail) and client address
    // together, per client address, and per account from everywhere.
    GuessLimiter m_pairGuesses{QStringLiteral("pair")};
    GuessLimiter m_addressGuesses{QStringLiteral("address"), GuessLimiter::Limits{kFreeFailuresPerAddress}};
    GuessLimiter m_accountGuesses{QStringLiteral("account"),
                                  GuessLimiter::Limits{kFreeFailuresPerAccount, 1000, kMaxAccountDelayMs}};
    // Accounts asked for per client address.
    GuessLimiter m_addressCreations{QStringLiteral("create"), GuessLimiter::Limits{kFreeCreationsPerAddress}};
    // Last, so it goes first: no finished check reaches a half-destroyed flow.
    std::unique_ptr<PasswordWork> m_work;
};

} // namespace mk
