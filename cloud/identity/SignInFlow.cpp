#include "cloud/identity/SignInFlow.h"

#include "cloud/http/AddressGroup.h"

#include "cloud/identity/AccountStore.h"
#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/FormFields.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityHttp.h"
#include "cloud/identity/PasswordWork.h"
#include "cloud/identity/SignInPage.h"

#include <QHttpServerResponse>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <vector>

namespace mk {

Q_LOGGING_CATEGORY(lcSignIn, "mk.identity.signin")

namespace {

// Where an address that signed in to an account is remembered, under the
// same key as that pair's guesses; it is forgotten with the guesses, a day
// after its last sign-in.
const QString knownKind = QStringLiteral("signedIn");

const QString expiredPage = QStringLiteral("This sign-in page has expired. Go back to Marrowick and start again.");
// What the user is told when the accounts cannot be read or written
// (IdentityAccounts::unavailableText): never that the password is wrong, nor
// that the page expired.
QHttpServerResponse unavailablePage(const QString& text)
{
    return SignInPage::response(503, SignInPage::errorHtml(text));
}

QString providerNote(const QString& hint)
{
    if (hint == QLatin1String("google"))
        return QStringLiteral("Sign in with Google isn't available here. Use your e-mail and password instead.");
    if (hint == QLatin1String("apple"))
        return QStringLiteral("Sign in with Apple isn't available here. Use your e-mail and password instead.");
    return {};
}

QString tooManyAttempts(qint64 seconds)
{
    return seconds == 1 ? QStringLiteral("Too many attempts. Try again in 1 second.")
                        : QStringLiteral("Too many attempts. Try again in %1 seconds.").arg(seconds);
}

// Hashing threads: half the machine at most, so the serving thread and the
// database keep theirs.
int passwordThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 8);
}

} // namespace

SignInFlow::SignInFlow(IdentityAccounts& accounts)
    : m_accounts(accounts), m_work(std::make_unique<PasswordWork>(passwordThreads(), kMaxPasswordWork))
{
}

SignInFlow::~SignInFlow() = default;

void SignInFlow::finishWorkOn(QThread* thread)
{
    m_work->moveToThread(thread);
}

QHttpServerResponse SignInFlow::show(const IdentityAccountRequest& request)
{
    auto parsed = AuthorizationRequest::parse(QUrlQuery(request.url));
    if (auto* refusal = std::get_if<AuthorizationRefusal>(&parsed)) {
        if (!refusal->redirect)
            return SignInPage::response(400, SignInPage::errorHtml(refusal->explanation));
        QList<QPair<QString, QString>> parameters{{QStringLiteral("error"), refusal->error}};
        if (!refusal->state.isEmpty())
            parameters.append({QStringLiteral("state"), refusal->state});
        return redirectTo(AuthorizationRequest::redirect(refusal->redirectUri, parameters));
    }
    return page(std::get<AuthorizationRequest>(parsed), QString::fromLatin1(request.peer), {}, {});
}

QHttpServerResponse SignInFlow::page(const AuthorizationRequest& request, const QString& address, const QString& email,
                                     const QString& message)
{
    const qint64 now = m_accounts.nowMs();
    const auto formId = AccountTokens::newSecret();
    // The form is filed in the store, so whichever server process the
    // browser posts it to takes it.
    const PendingFormRecord form{request.client->clientId, request.state, request.codeChallenge, request.providerHint,
                                 now + m_accounts.settings().formLifetimeSeconds * 1000};
    // One IPv6 host usually holds a whole /64: it counts as one owner.
    const QByteArray owner = AccountTokens::digest(addressGroupKey(address));
    if (!formId || !m_accounts.store().addForm(AccountTokens::digest(*formId), form, owner, now, kMaxFormsPerAddress,
                                               m_accounts.settings().maxPendingForms))
        return unavailablePage(m_accounts.unavailableText());
    return SignInPage::response(200, SignInPage::html({*formId, email, message, providerNote(request.providerHint)}));
}

void SignInFlow::submit(const IdentityAccountRequest& request, const Reply& reply)
{
    const QByteArray contentType = request.header("content-type").split(';').first().trimmed().toLower();
    const auto fields = contentType == "application/x-www-form-urlencoded" ? FormFields::parse(request.body)
                                                                           : std::nullopt;
    if (!fields)
        return reply(SignInPage::response(400, SignInPage::errorHtml(QStringLiteral("The form could not be read."))));
    const auto taken = m_accounts.store().takeForm(AccountTokens::digest(fields->value(QStringLiteral("form_id"))));
    if (!taken.ok()) {
        // The form stays filed: once the store answers again, the same page
        // posts again.
        qCWarning(lcSignIn).noquote() << "cannot take a sign-in form:" << taken.error().message;
        return reply(unavailablePage(m_accounts.unavailableText()));
    }
    const std::optional<PendingFormRecord>& pending = *taken;
    const IdentityClient* client = pending ? IdentityClient::byClientId(pending->clientId) : nullptr;
    if (!pending || !client || pending->expiresAtMs < m_accounts.nowMs())
        return reply(SignInPage::response(400, SignInPage::errorHtml(expiredPage)));
    const AuthorizationRequest authorization{client, pending->state, pending->challenge, pending->providerHint};

    const QString action = fields->value(QStringLiteral("action"));
    if (action == QLatin1String("cancel"))
        return reply(redirectTo(AuthorizationRequest::redirect(
            authorization.client->redirectUri, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                {QStringLiteral("state"), authorization.state}})));

    const QString email = fields->value(QStringLiteral("email")).trimmed();
    const QString password = fields->value(QStringLiteral("password"));
    // Every limit counts what one client controls: an IPv4 address, or a
    // whole IPv6 /64.
    const QString address = addressGroupKey(QString::fromLatin1(request.peer));
    if (password.size() > maxPasswordLength)
        return reply(page(authorization, address, email, QStringLiteral("That password is too long.")));
    if (action == QLatin1String("sign_in"))
        return signIn(authorization, email, password, address, reply);
    if (action == QLatin1String("create_account"))
        return createAccount(authorization, email, password, address, reply);
    reply(page(authorization, address, email, {}));
}

void SignInFlow::signIn(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                        const QString& address, const Reply& reply)
{
    AccountStore& store = m_accounts.store();
    const QString normalised = IdentityAccounts::normaliseEmail(email);
    const QString pair = normalised + QChar(0) + address;
    const qint64 now = m_accounts.nowMs();
    // The counts this guess is limited by. The owner at an address it
    // signed in from before keeps its own allowance, whatever a crowd
    // guesses elsewhere.
    std::vector<std::pair<GuessLimiter*, QString>> counts{{&m_pairGuesses, pair}};
    if (!address.isEmpty())
        counts.emplace_back(&m_addressGuesses, address);
    const bool known = knownAddress(pair, now);
    if (!known)
        counts.emplace_back(&m_accountGuesses, normalised);
    // Checked before any password work: a guesser waits without costing
    // the server a hash. Counts that cannot be read let no guess through.
    qint64 wait = 0;
    for (const auto& [limiter, key] : counts) {
        const auto w = limiter->waitMs(store, key, now);
        if (!w.ok()) {
            qCWarning(lcSignIn).noquote() << "cannot read the guesses of a sign-in:" << w.error().message;
            return reply(page(authorization, address, email, m_accounts.unavailableText()));
        }
        wait = std::max(wait, *w);
    }
    if (wait > 0) {
        m_accounts.securityLog().note(QStringLiteral("sign-ins held back"), now,
                                      QStringLiteral("sign-ins from %1 are held back for %2 s after too many wrong "
                                                     "passwords")
                                          .arg(address)
                                          .arg((wait + 999) / 1000));
        return reply(page(authorization, address, email, tooManyAttempts((wait + 999) / 1000)));
    }
    // The account's count goes on from a known address too: the crowd's
    // guesses elsewhere are still limited by it.
    if (known)
        counts.emplace_back(&m_accountGuesses, normalised);
    // Counted as failed until the check says otherwise, so guesses sent all
    // at once wait as if they had come one after another; one that cannot
    // be counted is not checked.
    const auto forgive = [&store](const auto& which) {
        for (const auto& [limiter, key] : which)
            limiter->forgiveOne(store, key);
    };
    std::vector<std::pair<GuessLimiter*, QString>> counted;
    for (const auto& [limiter, key] : counts) {
        if (!limiter->failed(store, key, now)) {
            forgive(counted);
            qCWarning(lcSignIn).noquote() << "cannot count a guess of a sign-in";
            return reply(page(authorization, address, email, m_accounts.unavailableText()));
        }
        counted.emplace_back(limiter, key);
    }
    const auto found = store.accountByEmail(normalised);
    if (!found.ok()) {
        // Nothing was checked: the guess does not count.
        forgive(counted);
        qCWarning(lcSignIn).noquote() << "cannot look up an account to sign in:" << found.error().message;
        return reply(page(authorization, address, email, m_accounts.unavailableText()));
    }
    const std::optional<AccountRecord>& account = *found;
    const QString accountId = account ? account->id : QString();
    const QByteArray record = account ? account->passwordRecord : QByteArray();
    const ScryptCost cost = m_accounts.settings().passwordCost;
    // The pool thread gets copies of what it needs and writes only `right`.
    auto right = std::make_shared<bool>(false);
    const auto check = [right, accountId, password, record, cost] {
        // An unknown e-mail answers as slowly as a wrong password.
        if (accountId.isEmpty())
            ScryptPassword::spendOneCheck(cost);
        else
            *right = ScryptPassword::verify(password, record);
    };
    const bool started = m_work->start(check, [=, this] {
        if (!*right) {
            m_accounts.securityLog().note(
                QStringLiteral("wrong password"), m_accounts.nowMs(),
                accountId.isEmpty()
                    ? QStringLiteral("a sign-in for an e-mail without an account from %1").arg(address)
                    : QStringLiteral("a wrong password for account %1 from %2").arg(accountId, address));
            return reply(page(authorization, address, email, QStringLiteral("Wrong e-mail or password.")));
        }
        AccountStore& accounts = m_accounts.store();
        m_pairGuesses.succeeded(accounts, pair);
        // The others' guesses at the account still count.
        m_accountGuesses.forgiveOne(accounts, normalised);
        if (!address.isEmpty())
            m_addressGuesses.forgiveOne(accounts, address);
        accounts.setGuesses(knownKind, pair, GuessRecord{0, m_accounts.nowMs(), 0});
        reply(redirectWithCode(authorization, accountId, false));
    });
    if (!started) {
        forgive(counted);
        reply(page(authorization, address, email, tooManyAttempts(1)));
    }
}

bool SignInFlow::knownAddress(const QString& pair, qint64 nowMs) const
{
    // Not known when the store cannot tell: the account's own count applies.
    const auto known = m_accounts.store().guesses(knownKind, pair);
    return known.ok() && known->lastMs > 0 && nowMs - known->lastMs < GuessLimiter::Limits{}.forgetAfterMs;
}

void SignInFlow::createAccount(const AuthorizationRequest& authorization, const QString& email, const QString& password,
                               const QString& address, const Reply& reply)
{
    if (!IdentityAccounts::isPlausibleEmail(email))
        return reply(page(authorization, address, email, QStringLiteral("Enter a valid e-mail address.")));
    if (password.size() < minPasswordLength)
        return reply(page(authorization, address, email, QStringLiteral("Use a password of at least 8 characters.")));
    AccountStore& store = m_accounts.store();
    // Every try counts, made or not: what is limited is how many addresses
    // one client may ask about, and how many accounts it may make.
    const qint64 now = m_accounts.nowMs();
    const auto wait = m_addressCreations.waitMs(store, address, now);
    if (wait.ok() && *wait > 0) {
        m_accounts.securityLog().note(QStringLiteral("accounts held back"), now,
                                      QStringLiteral("new accounts from %1 are held back for %2 s: too many were "
                                                     "asked for from there")
                                          .arg(address)
                                          .arg((*wait + 999) / 1000));
        return reply(page(authorization, address, email, tooManyAttempts((*wait + 999) / 1000)));
    }
    if (!wait.ok() || !m_addressCreations.failed(store, address, now)) {
        qCWarning(lcSignIn).noquote() << "cannot count the accounts made from an address";
        return reply(page(authorization, address, email, m_accounts.unavailableText()));
    }
    // An e-mail that has an account is answered as a sign-in with the
    // password given, under a sign-in's limits: its owner gets in, anyone
    // else learns what a sign-in would have told them, after the same
    // password work a new account costs. None when the e-mail is free.
    const auto asSignIn = [this, authorization, email, password, address, reply]() -> bool {
        const auto found = m_accounts.store().accountByEmail(IdentityAccounts::normaliseEmail(email));
        if (!found.ok()) {
            qCWarning(lcSignIn).noquote() << "cannot look up an e-mail for a new account:" << found.error().message;
            reply(page(authorization, address, email, m_accounts.unavailableText()));
            return true;
        }
        if (!found->has_value())
            return false;
        signIn(authorization, email, password, address, reply);
        return true;
    };
    if (asSignIn())
        return;
    const ScryptCost cost = m_accounts.settings().passwordCost;
    auto record = std::make_shared<std::optional<QByteArray>>();
    const auto hash = [record, password, cost] { *record = ScryptPassword::hash(password, cost); };
    const bool started = m_work->start(hash, [=, this] {
        // Someone may have taken the address while this one hashed.
        if (asSignIn())
            return;
        const auto accountId = *record ? m_accounts.addAccount(email, **record) : std::nullopt;
        if (!accountId)
            return reply(
                page(authorization, address, email, QStringLiteral("The account could not be created. Try again.")));
        reply(redirectWithCode(authorization, *accountId, true));
    });
    if (!started)
        reply(page(authorization, address, email, tooManyAttempts(1)));
}

QHttpServerResponse SignInFlow::redirectWithCode(const AuthorizationRequest& request, const QString& accountId,
                                                 bool created)
{
    const auto code = AccountTokens::newSecret();
    CodeRecord record{request.client->clientId,
                      request.client->appSlug,
                      request.client->redirectUri,
                      request.codeChallenge,
                      accountId,
                      m_accounts.nowMs() + m_accounts.settings().codeLifetimeSeconds * 1000,
                      false,
                      {}};
    m_accounts.store().purgeCodes(m_accounts.nowMs());
    if (!code || !m_accounts.store().addCode(AccountTokens::digest(*code), record))
        return redirectTo(AuthorizationRequest::redirect(
            request.client->redirectUri,
            {{QStringLiteral("error"), QStringLiteral("server_error")}, {QStringLiteral("state"), request.state}}));
    return SignInPage::response(
        200, SignInPage::doneHtml(AuthorizationRequest::redirect(
                                      request.client->redirectUri,
                                      {{QStringLiteral("code"), *code}, {QStringLiteral("state"), request.state}}),
                                  created));
}

QHttpServerResponse SignInFlow::redirectTo(const QString& location)
{
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::Found);
    answer.setHeader("Location", location.toUtf8());
    answer.setHeader("Cache-Control", "no-store");
    answer.setHeader("Referrer-Policy", "no-referrer");
    return answer;
}

} // namespace mk
