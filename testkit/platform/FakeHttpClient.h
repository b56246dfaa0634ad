#pragma once

#include "platform/HttpClient.h"

#include <QList>
#include <QObject>
#include <deque>
#include <functional>

namespace mk {

// A client for tests: records every request and answers from a queue of
// canned responses, else from a handler, else with a Network error naming
// the unanswered request. Answers arrive from the event loop like real ones.
// With holdAnswers set, requests wait until releaseHeld() - for code that
// must be caught mid-flight.
class FakeHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit FakeHttpClient(QObject* parent = nullptr) : QObject(parent) {}

    void start(HttpRequest request, Completion done) override;

    void enqueue(HttpResponse response) { m_queue.push_back(std::move(response)); }
    void enqueueReply(int statusCode, QByteArray body = {}, HttpHeaders headers = {});
    void enqueueError(HttpErrorKind kind, QString message = {});
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void setHoldAnswers(bool hold) { m_hold = hold; }
    qsizetype heldCount() const { return qsizetype(m_held.size()); }
    // Answers the held requests in the order they were started.
    void releaseHeld();

    const QList<HttpRequest>& requests() const { return m_requests; }
    const HttpRequest& lastRequest() const { return m_requests.constLast(); }
    void clearRequests() { m_requests.clear(); }

private:
    HttpResponse answer(const HttpRequest& request);
    void deliverLater(HttpResponse response, Completion done);

    QList<HttpRequest> m_requests;
    std::deque<HttpResponse> m_queue;
    Handler m_handler;
    bool m_hold = false;
    std::deque<std::pair<HttpRequest, Completion>> m_held;
};

} // namespace mk
