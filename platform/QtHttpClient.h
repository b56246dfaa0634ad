#pragma once

#include "platform/HttpClient.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <map>

namespace mk {

// The real client: QNetworkAccessManager with no cache, following redirects
// that do not downgrade from https to http.
class QtHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit QtHttpClient(QObject* parent = nullptr);
    ~QtHttpClient() override;

    void start(HttpRequest request, Completion done) override;
    void cancelAll() override;

private:
    void finish(QNetworkReply* reply, bool timedOut, int timeoutMs);
    void failLater(HttpErrorKind kind, QString message, Completion done);

    QNetworkAccessManager m_manager;
    // Each running request's completion.
    std::map<QNetworkReply*, Completion> m_pending;
};

} // namespace mk
