#include "platform/HttpClient.h"

#include <QPointer>
#include <coroutine>

namespace mk {

namespace {

// Suspends a coroutine until start() completes. Safe only because start()
// never completes inside the call, so resume() cannot run before suspension.
class CompletionAwaiter {
public:
    CompletionAwaiter(HttpClient& client, HttpRequest request) : m_client(client), m_request(std::move(request)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_client.start(std::move(m_request), [this, handle](HttpResponse response) {
            m_response = std::move(response);
            handle.resume();
        });
    }
    HttpResponse await_resume() { return std::move(m_response); }

private:
    HttpClient& m_client;
    HttpRequest m_request;
    HttpResponse m_response;
};

} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    co_return co_await CompletionAwaiter(*this, std::move(request));
}

void HttpClient::send(HttpRequest request, QObject* context, std::function<void(const HttpResponse&)> callback)
{
    start(std::move(request),
          [guard = QPointer<QObject>(context), callback = std::move(callback)](HttpResponse response) {
              if (guard)
                  callback(response);
          });
}

} // namespace mk
