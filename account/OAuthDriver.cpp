/*
 * Runs an OpenID Connect sign-in through the browser. The driver fetches and checks the discovery
 * document, builds a Flow with its random values, promise and timer, opens the request address and
 * awaits the promise's future. A flow ends by a matching redirect, a cancel, its timer or the
 * destructor, and these all go through finish(), which empties m_current and settles the promise.
 * At most one flow is pending, and m_current decides whether resume() and cancelInFlight() have
 * anything to act on.
 */
#include "account/OAuthDriver.h"

#include "account/CorvaneError.h"
#include "account/CorvaneJSON.h"
#include "account/SecureRandom.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/LoopbackHost.h"

#include <QPointer>
#include <QUrlQuery>
#include <openssl/crypto.h>
#include <qcoro/qcorofuture.h>

namespace mk {

// One sign-in attempt. Its state value also tells it from a later attempt when a browser failure
// is reported late.
struct OAuthDriver::Flow {
    QString state;
    QString nonce;
    PKCE pkce;
    std::optional<ProviderHint> provider;
    QPromise<OAuthAuthorizationResult> promise;
    // Owned by the driver and deleted later: finishing may run inside the
    // timer's own signal.
    QTimer* timeout = nullptr;
};

namespace {

// https anywhere, plain http only to this machine.
bool isAcceptableEndpoint(const QUrl& url)
{
    // Text before an @ can pass for the host, so an address with user info is refused. QUrl
    // lowercases the scheme, so the comparisons below need no case handling.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

// Applied to both issuers before they are compared, so a slash at the end makes no mismatch, and
// before the discovery path is added, so no double slash arises.
QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

bool constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // CRYPTO_memcmp needs equal lengths. The early return gives away only the length, which is the
    // same 43 characters for each state made here.
    if (x.size() != y.size())
        return false;
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

// The single value of a query parameter; nothing when absent or repeated.
std::optional<QString> single(const QUrlQuery& query, const QString& key)
{
    // A repeated parameter is ambiguous, so a callback with two state values is treated like one
    // with none.
    const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
    if (values.size() != 1)
        return std::nullopt;
    return values.first();
}

// An OAuth error code is a short token; anything else is not echoed.
QString safeErrorCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 64)
        return QStringLiteral("authorization_error");
    // isLetterOrNumber() also accepts letters outside ASCII, hence the second test. "server_error"
    // passes, while "bad code" becomes authorization_error because of its space.
    for (QChar c : code)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
            return QStringLiteral("authorization_error");
    return code;
}

} // namespace

OAuthDriver::OAuthDriver(CorvaneConfig config, Desktop& desktop, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_desktop(desktop), m_timeout(timeout)
{
}

OAuthDriver::~OAuthDriver()
{
    // A caller may still be awaiting the future; it gets authorizationCancelled as a definite
    // outcome.
    if (m_current)
        finish(std::nullopt, std::make_exception_ptr(CorvaneError::authorizationCancelled()));
}

void OAuthDriver::log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const
{
    if (m_config.logger)
        m_config.logger(level, message, fields);
}

// Reads the provider from m_current, so it must be called before finish() clears the flow, or the
// provider would be missing from the log.
CorvaneLogFields OAuthDriver::failureFields(const QString& classification) const
{
    CorvaneLogFields fields{{QStringLiteral("class"), classification}};
    if (m_current && m_current->provider)
        fields.insert(QStringLiteral("provider"), OAuthProviderHints::rawValue(*m_current->provider));
    return fields;
}

QList<QPair<QString, QString>> OAuthDriver::authorizationAdditionalParameters(const CorvaneConfig& config,
                                                                              std::optional<ProviderHint> provider)
{
    QList<QPair<QString, QString>> params{
        {QStringLiteral("corvane_app_slug"), config.appSlug},
        {QStringLiteral("corvane_client_version"), config.clientVersion},
        {QStringLiteral("corvane_lib_version"), config.libVersion},
    };
    if (provider) {
        params.append({QStringLiteral("provider"), OAuthProviderHints::rawValue(*provider)});
        // select_account is the OpenID Connect prompt value that asks the user to choose an
        // account even when one is already signed in.
        if (*provider == ProviderHint::Google)
            params.append({QStringLiteral("prompt"), QStringLiteral("select_account")});
    }
    return params;
}

QCoro::Task<OAuthDriver::Discovery> OAuthDriver::discoverConfiguration()
{
    // Logs the failure and returns the error instead of throwing it, so the throw stays visible at
    // each check.
    const auto fail = [this](const QString& reason) {
        log(CorvaneLogLevel::Warning, QStringLiteral("oauth_discovery_failed"),
            {{QStringLiteral("class"), QStringLiteral("transport")}, {QStringLiteral("reason"), reason}});
        return CorvaneError::authorizationFailed(reason);
    };
    const QString issuer = withoutTrailingSlash(m_config.authorityURL.toString(QUrl::FullyEncoded));
    // Checked before the request goes out, so a plain http authority on another host is not
    // contacted.
    if (!isAcceptableEndpoint(m_config.authorityURL))
        throw fail(QStringLiteral("discovery_insecure_issuer"));

    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(issuer + QStringLiteral("/.well-known/openid-configuration"));
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    request.timeoutMs = 60'000;
    const HttpResponse response = co_await m_config.urlSession.get().send(std::move(request));
    // Discovery is the first call of every sign-in, so an offline machine
    // fails here: that is a network failure, not a refusal by the issuer.
    if (response.error) {
        log(CorvaneLogLevel::Warning, QStringLiteral("oauth_discovery_failed"),
            {{QStringLiteral("class"), QStringLiteral("transport")},
             {QStringLiteral("reason"), QStringLiteral("discovery_unreachable")}});
        throw CorvaneError::transportFailure(response.error->kind, QUrl(issuer));
    }
    if (response.statusCode != 200)
        throw fail(QStringLiteral("discovery_status_%1").arg(response.statusCode));

    QString documentIssuer;
    QString authorizationEndpoint;
    // Unset means the document gave no list, which is accepted. A list that is present must name
    // S256, so ["plain"] and [] both fail below.
    std::optional<QStringList> challengeMethods;
    try {
        const nlohmann::json doc = CorvaneJSON::parse(response.body);
        const nlohmann::json& o = CorvaneJSON::object(doc, "discovery");
        documentIssuer = CorvaneJSON::requiredString(o, "issuer");
        authorizationEndpoint = CorvaneJSON::requiredString(o, "authorization_endpoint");
        const auto methods = o.find("code_challenge_methods_supported");
        if (methods != o.end() && methods->is_array()) {
            challengeMethods = QStringList{};
            for (const nlohmann::json& m : *methods)
                if (m.is_string())
                    challengeMethods->append(QString::fromStdString(m.get<std::string>()));
        }
    } catch (const std::exception&) {
        // Malformed JSON and a missing required field end up here alike, under one reason.
        throw fail(QStringLiteral("discovery_empty"));
    }
    if (withoutTrailingSlash(documentIssuer) != issuer)
        throw fail(QStringLiteral("discovery_issuer_mismatch"));
    // Strict parsing turns a malformed address into an invalid QUrl, which the next check refuses,
    // instead of quietly repairing it.
    const QUrl endpoint(authorizationEndpoint, QUrl::StrictMode);
    if (!isAcceptableEndpoint(endpoint))
        throw fail(QStringLiteral("discovery_insecure_endpoint"));
    if (challengeMethods && !challengeMethods->contains(QLatin1String("S256")))
        throw fail(QStringLiteral("discovery_no_s256"));
    co_return Discovery{endpoint};
}

QUrl OAuthDriver::makeAuthRequest(const Discovery& discovery, const Flow& flow) const
{
    QByteArray query;
    // Keys and values are percent-encoded one by one, so an & or = inside a value cannot split the
    // query. Scopes "openid" and "email" become openid%20email.
    const auto add = [&](const QString& key, const QString& value) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), m_config.clientID);
    add(QStringLiteral("redirect_uri"), m_config.redirectURI.toString(QUrl::FullyEncoded));
    add(QStringLiteral("scope"), m_config.scopes.join(QLatin1Char(' ')));
    add(QStringLiteral("state"), flow.state);
    add(QStringLiteral("nonce"), flow.nonce);
    add(QStringLiteral("code_challenge"), flow.pkce.codeChallenge);
    add(QStringLiteral("code_challenge_method"), flow.pkce.codeChallengeMethod);
    for (const auto& [key, value] : authorizationAdditionalParameters(m_config, flow.provider))
        add(key, value);
    QUrl url = discovery.authorizationEndpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<OAuthAuthorizationResult> OAuthDriver::authorize(std::optional<WindowAnchor>,
                                                             std::optional<ProviderHint> provider)
{
    co_return co_await authorizeViaSystemBrowser(provider);
}

QCoro::Task<OAuthAuthorizationResult> OAuthDriver::authorizeViaSystemBrowser(std::optional<ProviderHint> provider)
{
    const Discovery discovery = co_await discoverConfiguration();

    // Looked at only after discovery, so a new attempt that fails there leaves the older flow
    // waiting.
    if (m_current) {
        cancelInFlight();
        // Logging and settling the old flow run other code, which may have put a new flow in
        // place; that one is kept and this attempt gives up.
        if (m_current)
            throw CorvaneError::authorizationFailed(QStringLiteral("sign_in_already_in_progress"));
    }

    auto flow = std::make_unique<Flow>();
    flow->state = SecureRandom::urlSafeString(32);
    flow->nonce = SecureRandom::urlSafeString(32);
    flow->pkce = PKCE::generate();
    flow->provider = provider;
    flow->promise.start();
    // The future shares the promise's state, so it stays valid after finish() has destroyed the
    // Flow.
    const QFuture<OAuthAuthorizationResult> future = flow->promise.future();
    const QUrl request = makeAuthRequest(discovery, *flow);

    flow->timeout = new QTimer(this);
    flow->timeout->setSingleShot(true);
    connect(flow->timeout, &QTimer::timeout, this, [this] { cancelInFlight(); });
    // The time limit starts here, so the time spent on discovery does not count towards it.
    flow->timeout->start(m_timeout);
    // The flow must be in place before the browser is asked to open, because the failure callback
    // below looks for it in m_current.
    m_current = std::move(flow);

    // Without a browser the flow still waits, until its time runs out or the
    // user cancels: the user can open the address by hand, and the redirect
    // completes it as usual.
    const QPointer<OAuthDriver> self(this);
    const QString state = m_current->state;
    // The callback may come after the driver is gone or another flow has begun. The QPointer
    // covers the first case and the compared state the second.
    const auto unavailable = [self, state, request] {
        if (self && self->m_current && self->m_current->state == state)
            self->reportBrowserUnavailable(request);
    };
    if (!m_desktop.openUrlWatched(request, unavailable))
        unavailable();
    co_return co_await future;
}

void OAuthDriver::reportBrowserUnavailable(const QUrl& request)
{
    // Reports once per flow, even if the open call fails and the callback fires as well; finish()
    // resets the flag for the next flow.
    if (m_browserUnavailable)
        return;
    m_browserUnavailable = true;
    log(CorvaneLogLevel::Warning, QStringLiteral("oauth_browser_unavailable"), failureFields(QStringLiteral("auth")));
    emit browserUnavailable(request);
}

bool OAuthDriver::resume(const QUrl& url)
{
    if (!m_current)
        return false;
    const QUrl& expected = m_config.redirectURI;
    // The query is left out of the comparison because it carries the answer. An omitted port is -1
    // in QUrl, so a redirect that spells out port 80 does not match one configured without a port.
    if (url.scheme() != expected.scheme() || url.host() != expected.host() || url.port() != expected.port() ||
        url.path() != expected.path() || !url.userInfo().isEmpty())
        return false;

    const QUrlQuery query(url);
    const std::optional<QString> state = single(query, QStringLiteral("state"));
    // Tested before error and code are read, so a callback without the pending state cannot end
    // the flow, not even with an error.
    if (!state || !constantTimeEquals(*state, m_current->state)) {
        // Someone else's or a forged callback: the pending flow keeps waiting.
        log(CorvaneLogLevel::Warning, QStringLiteral("oauth_state_mismatch"),
            {{QStringLiteral("class"), QStringLiteral("auth")}});
        return false;
    }

    // An error wins over a code sent along with it. access_denied counts as a cancel by the user
    // and is logged as Info; other errors are logged as warnings.
    if (const std::optional<QString> error = single(query, QStringLiteral("error"))) {
        if (*error == QLatin1String("access_denied")) {
            log(CorvaneLogLevel::Info, QStringLiteral("oauth_authorize_failed"),
                failureFields(QStringLiteral("cancelled")));
            finish(std::nullopt, std::make_exception_ptr(CorvaneError::authorizationCancelled()));
        } else {
            log(CorvaneLogLevel::Warning, QStringLiteral("oauth_authorize_failed"),
                failureFields(QStringLiteral("auth")));
            finish(std::nullopt, std::make_exception_ptr(CorvaneError::authorizationFailed(safeErrorCode(*error))));
        }
        return true;
    }
    const std::optional<QString> code = single(query, QStringLiteral("code"));
    // The state matched, so this reply belongs to the flow and ends it even without a usable code.
    if (!code || code->isEmpty()) {
        log(CorvaneLogLevel::Warning, QStringLiteral("oauth_authorize_failed"), failureFields(QStringLiteral("auth")));
        finish(std::nullopt,
               std::make_exception_ptr(CorvaneError::authorizationFailed(QStringLiteral("empty_response"))));
        return true;
    }
    // The result is built from m_current before finish() runs and empties it.
    finish(OAuthAuthorizationResult{*code, m_current->pkce.codeVerifier, *state}, std::nullopt);
    return true;
}

bool OAuthDriver::cancelInFlight()
{
    if (!m_current)
        return false;
    log(CorvaneLogLevel::Info, QStringLiteral("oauth_authorize_failed"), failureFields(QStringLiteral("cancelled")));
    finish(std::nullopt, std::make_exception_ptr(CorvaneError::authorizationCancelled()));
    return true;
}

// Needs a pending flow, and an error whenever there is no result, since both are used unchecked.
// Callers test m_current first.
void OAuthDriver::finish(std::optional<OAuthAuthorizationResult> result, std::optional<std::exception_ptr> error)
{
    // The flow is cleared before its waiter hears of the outcome.
    std::unique_ptr<Flow> flow = std::move(m_current);
    m_browserUnavailable = false;
    // The timeout handler cancels whatever flow is current, so a timer left running would end the
    // next sign-in early.
    flow->timeout->stop();
    flow->timeout->deleteLater();
    if (result)
        flow->promise.addResult(*result);
    else
        flow->promise.setException(*error);
    // Comes last because finishing wakes the waiter, which may start another sign-in; by now the
    // driver's own state is reset.
    flow->promise.finish();
}

} // namespace mk
