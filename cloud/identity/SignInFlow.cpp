#include "cloud/identity/SignInFlow.h"

#include "cloud/identity/AccountStore.h"
#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/FormFields.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityHttp.h"
#include "cloud/identity/SignInPage.h"

#include <QHttpServerResponse>

namespace mk {

namespace {

const QString expiredPage = QStringLiteral("This sign-in page has expired. Go back to Marrowick and start again.");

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

} // namespace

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
    return page(std::get<AuthorizationRequest>(parsed), {}, {});
}

QHttpServerResponse SignInFlow::page(const AuthorizationRequest& request, const QString& email, const QString& message)
{
    const qint64 now = m_accounts.nowMs();
    const auto formId = AccountTokens::newSecret();
    // The form is filed in the store, so whichever server process the
    // browser posts it to takes it.
    const PendingFormRecord form{request.client->clientId, request.state, request.codeChallenge, request.providerHint,
                                 now + m_accounts.settings().formLifetimeSeconds * 1000};
    if (!formId || !m_accounts.store().addForm(AccountTokens::digest(*formId), form, now, maxPendingForms))
        return SignInPage::response(503, SignInPage::errorHtml(QStringLiteral("Sign-in is unavailable right now.")));
    return SignInPage::response(200, SignInPage::html({*formId, email, message, providerNote(request.providerHint)}));
}

QHttpServerResponse SignInFlow::submit(const IdentityAccountRequest& request)
{
    const QByteArray contentType = request.header("content-type").split(';').first().trimmed().toLower();
    const auto fields = contentType == "application/x-www-form-urlencoded" ? FormFields::parse(request.body)
                                                                            : std::nullopt;
    if (!fields)
        return SignInPage::response(400, SignInPage::errorHtml(QStringLiteral("The form could not be read.")));
    const auto pending = m_accounts.store().takeForm(AccountTokens::digest(fields->value(QStringLiteral("form_id"))));
    const IdentityClient* client = pending ? IdentityClient::byClientId(pending->clientId) : nullptr;
    if (!pending || !client || pending->expiresAtMs < m_accounts.nowMs())
        return SignInPage::response(400, SignInPage::errorHtml(expiredPage));
    const AuthorizationRequest authorization{client, pending->state, pending->challenge, pending->providerHint};

    const QString action = fields->value(QStringLiteral("action"));
    if (action == QLatin1String("cancel"))
        return redirectTo(AuthorizationRequest::redirect(
            authorization.client->redirectUri,
            {{QStringLiteral("error"), QStringLiteral("access_denied")}, {QStringLiteral("state"), authorization.state}}));

    const QString email = fields->value(QStringLiteral("email")).trimmed();
    const QString password = fields->value(QStringLiteral("password"));
    const ScryptCost cost = m_accounts.settings().passwordCost;
    if (password.size() > maxPasswordLength)
        return page(authorization, email, QStringLiteral("That password is too long."));

    if (action == QLatin1String("sign_in")) {
        const QString normalised = IdentityAccounts::normaliseEmail(email);
        const QString address = QString::fromLatin1(request.peer);
        const qint64 now = m_accounts.nowMs();
        // Checked before any password work: a guesser waits without
        // costing the server a hash.
        const qint64 wait = std::max(m_accountGuesses.waitMs(m_accounts.store(), normalised, now),
                                     address.isEmpty() ? 0 : m_addressGuesses.waitMs(m_accounts.store(), address, now));
        if (wait > 0)
            return page(authorization, email,
                        tooManyAttempts((wait + 999) / 1000));
        const auto wrong = [&] {
            m_accountGuesses.failed(m_accounts.store(), normalised, now);
            if (!address.isEmpty())
                m_addressGuesses.failed(m_accounts.store(), address, now);
            return page(authorization, email, QStringLiteral("Wrong e-mail or password."));
        };
        const auto account = m_accounts.store().accountByEmail(normalised);
        if (!account) {
            ScryptPassword::spendOneCheck(cost);
            return wrong();
        }
        if (!ScryptPassword::verify(password, account->passwordRecord))
            return wrong();
        m_accountGuesses.succeeded(m_accounts.store(), normalised);
        return redirectWithCode(authorization, account->id, false);
    }
    if (action == QLatin1String("create_account")) {
        if (!IdentityAccounts::isPlausibleEmail(email))
            return page(authorization, email, QStringLiteral("Enter a valid e-mail address."));
        if (password.size() < minPasswordLength)
            return page(authorization, email, QStringLiteral("Use a password of at least 8 characters."));
        if (m_accounts.store().accountByEmail(IdentityAccounts::normaliseEmail(email)))
            return page(authorization, email,
                        QStringLiteral("An account with this e-mail already exists. Sign in instead."));
        const auto accountId = m_accounts.createAccount(email, password);
        if (!accountId)
            return page(authorization, email, QStringLiteral("The account could not be created. Try again."));
        return redirectWithCode(authorization, *accountId, true);
    }
    return page(authorization, email, {});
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
        200, SignInPage::doneHtml(AuthorizationRequest::redirect(request.client->redirectUri,
                                                                 {{QStringLiteral("code"), *code},
                                                                  {QStringLiteral("state"), request.state}}),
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
