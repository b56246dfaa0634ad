/*
 * Sends GET and form POST requests and turns each reply into a plain Response, blocking until it
 * is in. Both kinds are set up by request() and collected by finish(). The HTML readers find
 * values by exact marker text rather than by parsing, so they depend on how the page is written.
 * submitSignIn() chains the steps: open the page, then let submitPage() read its form and post the
 * fields.
 */
#include "support/BrowserStandIn.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace mk::testkit {

namespace {

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest r(url);
    // Redirects stay visible as answers: submitSignIn() tests for the 303 itself, and finish()
    // reads its Location.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A stalled transfer is aborted after 30 seconds, which also finishes the reply and so ends
    // the wait in finish().
    r.setTransferTimeout(30'000);
    r.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("BrowserStandIn/1.0"));
    return r;
}

} // namespace

BrowserStandIn::Response BrowserStandIn::finish(QNetworkReply* reply)
{
    // A reply that has already finished does not signal again, so entering the loop then would
    // wait forever.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Response response;
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    // A Location header wins; the body is searched for a refresh only when there is none.
    if (const QByteArray location = reply->rawHeader("Location"); !location.isEmpty())
        response.location = QUrl::fromEncoded(location, QUrl::StrictMode);
    else
        response.location = refreshTarget(response.body);
    reply->deleteLater();
    return response;
}

BrowserStandIn::Response BrowserStandIn::get(const QUrl& url)
{
    return finish(m_network.get(request(url)));
}

BrowserStandIn::Response BrowserStandIn::postForm(const QUrl& url, const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Names and values are percent-encoded, so the separators stay unambiguous: a = "x y" and
        // b = "1&2" become a=x%20y&b=1%262.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QNetworkRequest r = request(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return finish(m_network.post(r, body));
}

QUrl BrowserStandIn::refreshTarget(const QByteArray& html)
{
    // Matches byte for byte: another delay, quoting or attribute order counts as no refresh.
    static const QByteArray marker = R"(<meta http-equiv="refresh" content="0;url=)";
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + marker.size();
    const qsizetype end = html.indexOf('"', valueStart);
    if (end < 0)
        return {};
    // The page writes the address HTML-escaped; its own characters are plain ASCII.
    QByteArray target = html.mid(valueStart, end - valueStart);
    // "&amp;" must come last. "&amp;lt;" stands for the text "&lt;"; unescaping the ampersand
    // first would turn it into "<".
    target.replace("&quot;", "\"")
        .replace("&#39;", "'")
        .replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&amp;", "&");
    return QUrl::fromEncoded(target, QUrl::StrictMode);
}

QString BrowserStandIn::formId(const QByteArray& html)
{
    static const QByteArray marker = R"(name="form_id" value=")";
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + marker.size();
    const qsizetype end = html.indexOf('"', valueStart);
    return end < 0 ? QString() : QString::fromUtf8(html.mid(valueStart, end - valueStart));
}

QUrl BrowserStandIn::formAction(const QByteArray& html)
{
    static const QByteArray marker = R"(<form method="post" action=")";
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + marker.size();
    const qsizetype end = html.indexOf('"', valueStart);
    return end < 0 ? QUrl() : QUrl::fromEncoded(html.mid(valueStart, end - valueStart), QUrl::StrictMode);
}

// A page without the expected form yields an empty action, which resolves to the page's own
// address, and an empty form_id.
BrowserStandIn::Response BrowserStandIn::submitPage(const QUrl& pageUrl, const QByteArray& html, const QString& email,
                                                    const QString& password, const QString& action)
{
    // Where a browser posts: the form's own action, against the page's address.
    return postForm(pageUrl.resolved(formAction(html)), {{QStringLiteral("form_id"), formId(html)},
                                                         {QStringLiteral("email"), email},
                                                         {QStringLiteral("password"), password},
                                                         {QStringLiteral("action"), action}});
}

// A 303 to another host, such as one leading back into the app, is not followed: its status is not
// 200, so it is returned as it is and no form is posted.
BrowserStandIn::Response BrowserStandIn::submitSignIn(const QUrl& authorizeUrl, const QString& email,
                                                      const QString& password, const QString& action)
{
    QUrl pageUrl = authorizeUrl;
    Response page = get(pageUrl);
    // An entry the app handed over leads, once, to the page on the same
    // server, with the cookie that lets this browser in.
    if (page.status == 303 && pageUrl.resolved(page.location).host() == pageUrl.host()) {
        // pageUrl moves along with the redirect because submitPage() resolves a relative form
        // action against it.
        pageUrl = pageUrl.resolved(page.location);
        page = get(pageUrl);
    }
    if (page.status != 200)
        return page;
    return submitPage(pageUrl, page.body, email, password, action);
}

} // namespace mk::testkit
