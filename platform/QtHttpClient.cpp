/*
 * Sends HTTP requests through QNetworkAccessManager and hands each outcome to a callback. start
 * validates the request, folds its headers and files the callback in m_pending under the reply;
 * finish or cancelAll takes the entry out before calling it, so it runs at most once. Requests
 * refused up front are answered from the event loop, not from inside start. Answers such as 404 or
 * 503 come back as normal responses with status and body, while timeouts and transport failures
 * come back as errors.
 */
#include "platform/QtHttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace mk {

namespace {

// True for a non-empty run of the characters HTTP allows in methods and header names; a space, a
// colon or a line break is refused.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// A value with CR, LF or NUL would let text smuggle in extra headers.
bool isFieldValue(QByteArrayView value)
{
    for (const char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// A status and headers arrived: Qt still flags 4xx/5xx replies as errors,
// but for callers they are ordinary answers.
bool isHttpLevelError(QNetworkReply::NetworkError error)
{
    // These are Qt's error numbers, not HTTP statuses: a 404 answer arrives as
    // ContentNotFoundError (203), a 503 as ServiceUnavailableError (403).
    const int code = int(error);
    // Qt reports an HTTP 400 answer as ProtocolInvalidOperationError (302).
    return error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

HttpError transportError(const QNetworkReply& reply)
{
    const QString detail = reply.errorString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {HttpErrorKind::ConnectionRefused,
                QStringLiteral("Could not connect to the server: connection refused.")};
    case QNetworkReply::HostNotFoundError:
        return {HttpErrorKind::HostNotFound, QStringLiteral("The server's host name could not be found.")};
    case QNetworkReply::TimeoutError:
        return {HttpErrorKind::Timeout, QStringLiteral("The connection to the server timed out.")};
    case QNetworkReply::SslHandshakeFailedError:
        return {HttpErrorKind::Tls,
                QStringLiteral("A secure connection to the server could not be made: %1").arg(detail)};
    // A timeout aborts the reply too and would look the same here, so finish tests its own flag
    // first.
    case QNetworkReply::OperationCanceledError:
        return {HttpErrorKind::Cancelled, QStringLiteral("The request was cancelled.")};
    default: return {HttpErrorKind::Network, QStringLiteral("The request failed: %1").arg(detail)};
    }
}

} // namespace

QtHttpClient::QtHttpClient(QObject* parent) : QObject(parent)
{
    // Redirects are followed, but not from https to http.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtHttpClient::~QtHttpClient()
{
    // Replies still running die with the manager; cut them loose first so
    // none reports into a half-destroyed client.
    for (QNetworkReply* reply : m_manager.findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        reply->abort();
    }
    // Unlike in cancelAll, these callbacks are dropped without being called.
    m_pending.clear();
}

void QtHttpClient::failLater(HttpErrorKind kind, QString message, Completion done)
{
    // The zero timer fires from the event loop, so the caller does not get its callback while
    // still inside start. It is tied to this object: if the client is destroyed first, done is not
    // called. cancelAll does not reach it, as it has no entry in m_pending.
    QTimer::singleShot(0, this, [done = std::move(done), response = HttpResponse::failure(kind, std::move(message))]() {
        done(response);
    });
}

void QtHttpClient::start(HttpRequest request, Completion done)
{
    const QUrl& url = request.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return failLater(HttpErrorKind::InvalidUrl, QStringLiteral("The URL is not a valid http or https URL."),
                         std::move(done));
    if (!isToken(request.method))
        return failLater(HttpErrorKind::InvalidRequest, QStringLiteral("The HTTP method is not valid."),
                         std::move(done));

    QNetworkRequest wire(url);
    // Repeated names are folded into one comma-separated field, which HTTP
    // defines as equivalent; Qt keeps one value per name.
    QList<QByteArray> names;
    // Parallel to names: values[i] belongs to names[i].
    QList<QByteArray> values;
    for (const HttpHeader& header : std::as_const(request.headers)) {
        if (!isToken(header.name) || !isFieldValue(header.value))
            return failLater(
                HttpErrorKind::InvalidRequest,
                QStringLiteral("The header %1 cannot be sent.").arg(QString::fromLatin1(header.name.left(64))),
                std::move(done));
        // Names match regardless of case: "Accept: a" followed by "accept: b" is sent as "Accept:
        // a, b", under the first spelling.
        const auto at = std::find_if(names.begin(), names.end(), [&](const QByteArray& n) {
            return n.compare(header.name, Qt::CaseInsensitive) == 0;
        });
        if (at == names.end()) {
            names << header.name;
            values << header.value;
        } else {
            values[at - names.begin()] += ", " + header.value;
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        wire.setRawHeader(names[i], values[i]);
    // Qt would pick this type for a bodied request anyway, with a warning.
    if (!request.body.isEmpty() && !request.header("Content-Type"))
        wire.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply* reply = nullptr;
    const QByteArray& method = request.method;
    // The comparison is case-sensitive, so "head" goes out as a custom request, and so does a GET
    // with a body.
    if (method == "HEAD")
        // Only a real HEAD makes Qt skip the body the headers announce.
        reply = m_manager.head(wire);
    else if (method == "GET" && request.body.isEmpty())
        reply = m_manager.get(wire);
    else
        reply = m_manager.sendCustomRequest(wire, method, request.body);

    // Shared by both lambdas below, so that finish can tell a timeout from any other abort.
    auto timedOut = std::make_shared<bool>(false);
    const int timeoutMs = request.timeoutMs;
    // Zero or less means no limit. The timer spans the whole exchange and is not restarted when
    // data arrives.
    if (timeoutMs > 0) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, reply, [reply, timedOut]() {
            *timedOut = true;
            // abort emits finished before it returns, so the flag has to be set by now.
            reply->abort();
        });
        timer->start(timeoutMs);
    }
    // finish ignores a reply that is not in the map, so the entry must exist before finished can
    // reach it.
    m_pending.emplace(reply, std::move(done));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, timedOut, timeoutMs]() { finish(reply, *timedOut, timeoutMs); });
}

void QtHttpClient::cancelAll()
{
    // Swapped out first, so a callback may call start or cancelAll without changing the map being
    // walked.
    std::map<QNetworkReply*, Completion> pending;
    pending.swap(m_pending);
    for (auto& [reply, done] : pending) {
        // abort would otherwise run finish through the finished signal; the callback is called
        // directly below instead.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        done(HttpResponse::failure(HttpErrorKind::Cancelled, QStringLiteral("The request was cancelled.")));
    }
}

void QtHttpClient::finish(QNetworkReply* reply, bool timedOut, int timeoutMs)
{
    const auto it = m_pending.find(reply);
    if (it == m_pending.end())
        return;
    // Moved out and erased before it is called, so the callback may start new requests or cancel
    // the others without meeting this one.
    const Completion done = std::move(it->second);
    m_pending.erase(it);
    reply->deleteLater();
    // The reply lives on until the event loop deletes it, and a running timer could still fire in
    // between.
    for (QTimer* timer : reply->findChildren<QTimer*>())
        timer->stop();
    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status: a request that timed out in mid-body already has one, and its
    // partial body must not pass as an answer.
    if (timedOut) {
        response = HttpResponse::failure(HttpErrorKind::Timeout,
                                         QStringLiteral("The request timed out after %1 ms.").arg(timeoutMs));
    } else if (status.isValid() && isHttpLevelError(reply->error())) {
        // A status alone does not lead here: a connection that breaks in mid-body has one too, but
        // its error sends it to the branch below.
        response.statusCode = status.toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers << HttpHeader{name, value};
        response.body = reply->readAll();
    } else {
        response.error = transportError(*reply);
    }
    done(std::move(response));
}

} // namespace mk
