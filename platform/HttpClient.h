#pragma once

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"

#include <QObject>
#include <functional>
#include <qcoro/qcorotask.h>

namespace mk {

// Sends HTTP requests. Services take an HttpClient so tests can swap in
// FakeHttpClient. A client belongs to the thread that made it and is used
// only there.
class HttpClient {
public:
    using Completion = std::function<void(HttpResponse)>;

    virtual ~HttpClient() = default;

    // Starts `request`; `done` runs exactly once, later, from the event loop
    // of the client's thread - never inside this call. Requests still running
    // when the client is destroyed are dropped without calling `done`.
    virtual void start(HttpRequest request, Completion done) = 0;

    // Ends every request still running with a Cancelled failure, calling
    // each `done` before returning. For shutdown: whoever awaits an answer
    // finishes while its owner still exists, instead of waiting for ever.
    virtual void cancelAll() {}

    // The awaitable form of start().
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // start() with the answer handed to `callback` only while `context` lives.
    void send(HttpRequest request, QObject* context, std::function<void(const HttpResponse&)> callback);
};

} // namespace mk
