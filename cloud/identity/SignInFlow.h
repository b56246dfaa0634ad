#pragma once

#include "cloud/identity/AuthorizationRequest.h"
#include "cloud/identity/GuessLimiter.h"
#include "cloud/identity/IdentityAccountRequest.h"

#include <QByteArray>

class QHttpServerResponse;

namespace mk {

class IdentityAccounts;

// GET and POST /authorize: checks the request, shows the sign-in page, and on
// a good form sends the browser back to the app with a fresh authorization
// code. Each page carries a one-time form id that stands for its checked
// request, so a form posts only once and only from a page this server gave.
class SignInFlow {
public:
    explicit SignInFlow(IdentityAccounts& accounts) : m_accounts(accounts) {}

    QHttpServerResponse show(const IdentityAccountRequest& request);
    QHttpServerResponse submit(const IdentityAccountRequest& request);

    static constexpr int maxPendingForms = 256;
    static constexpr qsizetype maxPasswordLength = 1024;
    static constexpr qsizetype minPasswordLength = 8;
    // Failed sign-ins before tries from one address are slowed: more than
    // for one account, since many people may share an address.
    static constexpr int kFreeFailuresPerAddress = 20;

private:
    QHttpServerResponse page(const AuthorizationRequest& request, const QString& email, const QString& message);
    // The code goes back to the app through the page that says the user is in.
    QHttpServerResponse redirectWithCode(const AuthorizationRequest& request, const QString& accountId, bool created);
    static QHttpServerResponse redirectTo(const QString& location);

    IdentityAccounts& m_accounts;
    // Password guesses, per account (its e-mail) and per client address.
    GuessLimiter m_accountGuesses{QStringLiteral("account")};
    GuessLimiter m_addressGuesses{QStringLiteral("address"), GuessLimiter::Limits{kFreeFailuresPerAddress}};
};

} // namespace mk
