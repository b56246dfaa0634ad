/*
 * Sends up to three JSON posts for a new sign-up and keeps a marker in the settings.
 * recordSignupConsents takes the account's current session, runs post for each document and, after
 * an opt-in, postMarketingCapture. Both build their request from jsonPost and a payload function
 * and hand it to send, which awaits the answer and logs a failure. No result travels back, so a
 * failed post does not stop the next one. The account session supplies the URLs, the HTTP client
 * and the log, so its lifetime is checked after an await before it is used again.
 */
#include "session/ConsentService.h"

#include "diagnostics/DiagnosticLog.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "session/CorvaneAccountSession.h"

#include <nlohmann/json.hpp>

namespace mk {

namespace {

using nlohmann::json;

// nlohmann::json expects UTF-8 in its strings, which is what toStdString() yields.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

HttpRequest jsonPost(const QUrl& url)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutMs = ConsentService::kTimeoutMs;
    request.headers.append(HttpHeader{"Content-Type", "application/json"});
    return request;
}

} // namespace

// The wording travels with its version: changing kVerbatimText but not kConsentVersion would
// record two texts under one version. marketingPayload shares that version for its own text.
QByteArray ConsentService::consentPayload(const QString& kind)
{
    const json body{{"kind", utf8(kind)},
                    {"version", utf8(kConsentVersion)},
                    {"surface", utf8(kSurface)},
                    {"verbatim_text", utf8(kVerbatimText)}};
    return QByteArray::fromStdString(body.dump());
}

QByteArray ConsentService::marketingPayload(const QString& email, const QString& corvaneAccountID,
                                            const QString& consentMethod)
{
    const json body{{"email", utf8(email)},
                    {"list_slug", "marrowick_marketing"},
                    {"app_slug", "marrowick"},
                    {"source_type", "signup"},
                    {"consent_method", utf8(consentMethod)},
                    {"consent_text", utf8(kMarketingConsentText)},
                    {"consent_version", utf8(kConsentVersion)},
                    {"corvane_account_id", utf8(corvaneAccountID)}};
    return QByteArray::fromStdString(body.dump());
}

QCoro::Task<> ConsentService::recordSignupConsents(CorvaneAccountSession& corvaneAccount, bool marketingOptIn,
                                                   QString consentMethod)
{
    // The parameter is a plain reference and cannot tell when the account session is destroyed
    // during an await; this pointer can.
    QPointer<CorvaneAccountSession> session(&corvaneAccount);
    // A local copy, so every request of this run uses the same cas, e-mail and account ID, even if
    // the session changes between two awaits.
    const std::optional<CorvaneSessionInfo> current = corvaneAccount.currentSession();
    if (!current || !current->cas.startsWith(QLatin1String("cas_"))) {
        logFailure(corvaneAccount, QStringLiteral("consent_no_cas"), std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    for (const QString& kind : {QStringLiteral("terms"), QStringLiteral("privacy")}) {
        QCoro::Task<> posting = post(kind, current->cas, corvaneAccount);
        co_await std::move(posting);
        // Going on without this check would pass a dangling reference to the next post.
        if (!session)
            co_return;
    }
    if (!marketingOptIn)
        co_return;
    const QString email = current->email.trimmed();
    if (email.isEmpty())
        co_return;
    // Brought to the form the marker functions below use: " CA_7F " becomes "ca_7f". An ID without
    // the prefix, like an empty e-mail above, ends the run without a log line, after both
    // documents were posted.
    const QString accountID = current->accountID.trimmed().toLower();
    if (!accountID.startsWith(QLatin1String("ca_")))
        co_return;
    QCoro::Task<> capturing = postMarketingCapture(corvaneAccount, email, accountID, consentMethod);
    co_await std::move(capturing);
}

QCoro::Task<> ConsentService::post(QString kind, QString cas, CorvaneAccountSession& corvaneAccount)
{
    HttpRequest request = jsonPost(SessionEndpoints::at(corvaneAccount.endpoints().identityURL, kConsentsPath));
    request.headers.append(HttpHeader{"Authorization", "Bearer " + cas.toUtf8()});
    try {
        // The proof is made for this URL, method and cas, so none of them may change afterwards.
        // If it is empty or making it throws, the request still goes out with the Authorization
        // header alone.
        if (const auto proof = corvaneAccount.manager().generateDPoPProof(request.url, QStringLiteral("POST"), cas))
            request.headers.append(HttpHeader{"DPoP", proof->toUtf8()});
    } catch (...) {
        // Without a proof the server decides; nothing to log.
    }
    request.body = consentPayload(kind);
    QCoro::Task<> sending = send(corvaneAccount, std::move(request), QStringLiteral("consent_record"), kind);
    co_await std::move(sending);
}

QCoro::Task<> ConsentService::postMarketingCapture(CorvaneAccountSession& corvaneAccount, QString email,
                                                   QString corvaneAccountID, QString consentMethod)
{
    // Carries no Authorization header, unlike post; the account is named only by
    // corvane_account_id in the body.
    HttpRequest request = jsonPost(
        SessionEndpoints::at(corvaneAccount.endpoints().marketingURL, kMarketingCapturePath));
    request.body = marketingPayload(email, corvaneAccountID, consentMethod);
    QCoro::Task<> sending = send(corvaneAccount, std::move(request), QStringLiteral("marketing_capture"), std::nullopt);
    co_await std::move(sending);
}

QCoro::Task<> ConsentService::send(CorvaneAccountSession& corvaneAccount, HttpRequest request, QString step,
                                   std::optional<QString> kind)
{
    QPointer<CorvaneAccountSession> session(&corvaneAccount);
    QCoro::Task<HttpResponse> sending = corvaneAccount.http().send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // The log is reached through the account session, so once that is gone the outcome is dropped
    // unlogged.
    if (!session)
        co_return;
    // A transport error is logged by its message without a status; otherwise 204 passes silently
    // and 404 is logged with its number.
    if (response.error)
        logFailure(corvaneAccount, step, kind, std::nullopt, response.error->message);
    else if (response.statusCode < 200 || response.statusCode > 299)
        logFailure(corvaneAccount, step, kind, response.statusCode, std::nullopt);
}

void ConsentService::logFailure(CorvaneAccountSession& corvaneAccount, const QString& step,
                                const std::optional<QString>& kind, std::optional<int> status,
                                const std::optional<QString>& error)
{
    // Only the parts that are known are joined, for example "step=consent_record kind=terms
    // status=404"; a transport error goes in separately as the LoggedError.
    QStringList parts{QStringLiteral("step=") + step};
    if (kind)
        parts << QStringLiteral("kind=") + *kind;
    if (status)
        parts << QStringLiteral("status=") + QString::number(*status);
    std::optional<LoggedError> logged;
    if (error)
        logged = LoggedError{QStringLiteral("mk::HttpError"), *error};
    corvaneAccount.log().add(DiagnosticLog::Level::Error, QStringLiteral("auth"),
                             QStringLiteral("signup consent capture failed ") + parts.join(QLatin1Char(' ')), logged);
}

// ---- the pending-consent marker ------------------------------------------

void ConsentService::markPendingConfirm(const std::optional<QString>& caId, Settings& settings)
{
    if (!caId)
        return;
    // An ID that lacks the prefix once trimmed and lowered is ignored, and a marker already stored
    // stays as it was.
    const QString normalised = caId->trimmed().toLower();
    if (normalised.startsWith(QLatin1String("ca_")))
        settings.set(kPendingConfirmKey, SettingValue(normalised));
}

std::optional<QString> ConsentService::pendingConfirmCaId(Settings& settings)
{
    if (!settings.contains(kPendingConfirmKey))
        return std::nullopt;
    // Normalised again on reading, so a stored value in another form still compares equal to a
    // normalised ID. A value without the prefix counts as no marker, but it is not removed here.
    const QString normalised = settings.get(kPendingConfirmKey).trimmed().toLower();
    if (!normalised.startsWith(QLatin1String("ca_")))
        return std::nullopt;
    return normalised;
}

void ConsentService::removePendingConfirm(Settings& settings)
{
    settings.remove(kPendingConfirmKey);
}

} // namespace mk
