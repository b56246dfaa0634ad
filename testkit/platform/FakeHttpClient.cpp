/*
 * Records each request, then either holds it or picks an answer and posts it to the event loop, so
 * a completion never runs inside start(). Held requests get their answers picked at release, so
 * replies queued in the meantime count for them.
 */
#include "testkit/platform/FakeHttpClient.h"

#include <QTimer>

namespace mk {

void FakeHttpClient::start(HttpRequest request, Completion done)
{
    m_requests << request;
    if (m_hold) {
        m_held.emplace_back(std::move(request), std::move(done));
        return;
    }
    deliverLater(answer(request), std::move(done));
}

void FakeHttpClient::enqueueReply(int statusCode, QByteArray body, HttpHeaders headers)
{
    enqueue(HttpResponse::reply(statusCode, std::move(body), std::move(headers)));
}

void FakeHttpClient::enqueueError(HttpErrorKind kind, QString message)
{
    enqueue(HttpResponse::failure(kind, message.isEmpty() ? QStringLiteral("Simulated transport failure.") : message));
}

void FakeHttpClient::releaseHeld()
{
    // Taken out first because a handler called by answer() may start further requests. Those join
    // the now empty m_held and wait for the next release, as holding stays on.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [request, done] : held)
        deliverLater(answer(request), std::move(done));
}

HttpResponse FakeHttpClient::answer(const HttpRequest& request)
{
    // Queued replies are used up in order, whatever the request asks for.
    if (!m_queue.empty()) {
        HttpResponse response = std::move(m_queue.front());
        m_queue.pop_front();
        return response;
    }
    if (m_handler)
        return m_handler(request);
    return HttpResponse::failure(HttpErrorKind::Network,
                                 QStringLiteral("FakeHttpClient has no answer for %1 %2")
                                     .arg(QString::fromLatin1(request.method), request.url.toString()));
}

void FakeHttpClient::deliverLater(HttpResponse response, Completion done)
{
    // With `this` as context, answers still pending are dropped when the client is destroyed.
    QTimer::singleShot(0, this, [response = std::move(response), done = std::move(done)]() { done(response); });
}

} // namespace mk
