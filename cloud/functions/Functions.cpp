/*
 * Sends a named call with its data either to a functions server in this process or over HTTP,
 * depending on the constructor used. A call first obtains the user's ID token, then send picks the
 * route. Results and errors from both routes meet in answer, which queues the callback on this
 * object's thread.
 */
#include "cloud/functions/Functions.h"

#include "cloud/docdb/Wire.h"
#include "cloud/functions/FunctionsServer.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace mk::functions {

Functions::Functions(std::shared_ptr<FunctionsServer> server, auth::Auth* auth, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_auth(auth)
{
}

Functions::Functions(Remote remote, auth::Auth* auth, QObject* parent)
    : QObject(parent), m_remote(std::move(remote)), m_network(new QNetworkAccessManager(this)), m_auth(auth)
{
}

HTTPSCallable Functions::httpsCallable(const QString& name)
{
    return HTTPSCallable(this, name);
}

void Functions::call(const QString& name, docdb::Map data, CallCallback done)
{
    // Without a user the call still goes out, so the refusal comes from the server and not from a
    // local check.
    if (!m_auth || !m_auth->currentUser()) {
        send(name, std::nullopt, std::move(data), std::move(done));
        return;
    }
    QPointer<Functions> self(this);
    m_auth->getIDTokenResult(
        false, [self, name, data = std::move(data), done](const auth::AuthResult<auth::IDTokenResult>& token) {
            if (!self)
                return;
            if (!token.ok()) {
                self->answer(docdb::Error{docdb::ErrorCode::unauthenticated,
                                          QStringLiteral("No ID token for the call: %1").arg(token.error().message)},
                             done);
                return;
            }
            self->send(name, token->token, data, done);
        });
}

void Functions::send(const QString& name, std::optional<QString> idToken, docdb::Map data, CallCallback done)
{
    if (m_remote) {
        sendRemote(name, idToken, data, std::move(done));
        return;
    }
    // Queued even on one thread, so the call never runs inside its caller,
    // as with a server across the network.
    QPointer<Functions> self(this);
    // The queued lambda shares ownership, so the server object exists until the call has been
    // dispatched.
    const std::shared_ptr<FunctionsServer> server = m_server;
    QMetaObject::invokeMethod(
        server.get(),
        [self, server, name, idToken = std::move(idToken), data = std::move(data), done] {
            server->dispatch(name, idToken, data, [self, done](CallResult result) {
                if (self)
                    self->answer(std::move(result), done);
            });
        },
        Qt::QueuedConnection);
}

void Functions::sendRemote(const QString& name, const std::optional<QString>& idToken, const docdb::Map& data,
                           CallCallback done)
{
    QUrl url = m_remote->baseUrl;
    // The name is one path segment, whatever it holds.
    url.setPath(QStringLiteral("/v1/functions/") + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_remote->timeoutMs);
    if (m_remote->tls)
        request.setSslConfiguration(*m_remote->tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (idToken)
        request.setRawHeader("Authorization", "Bearer " + idToken->toLatin1());
    const nlohmann::json body{{"data", docdb::wire::fromMap(data)}};
    QNetworkReply* reply = m_network->post(request, QByteArray::fromStdString(body.dump()));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // With exceptions turned off, malformed JSON gives a discarded value, which fails the
        // is_object test below.
        const nlohmann::json answerBody = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
        // Status 0 means that no HTTP response came. Otherwise the body decides, not the status
        // code: a 4xx or 5xx reply holding a JSON object is read for its own error below.
        if (status == 0 || !answerBody.is_object()) {
            answer(docdb::Error{docdb::ErrorCode::unavailable,
                                QStringLiteral("The server did not answer the call: %1").arg(reply->errorString())},
                   done);
            return;
        }
        if (answerBody.contains("error")) {
            answer(docdb::wire::toError(answerBody["error"]), done);
            return;
        }
        // A missing result counts as an empty map, so a function with nothing to return still
        // succeeds.
        auto result = docdb::wire::toMap(answerBody.value("result", nlohmann::json::object()));
        if (!result.ok())
            answer(result.error(), done);
        else
            answer(std::move(*result), done);
    });
}

void Functions::answer(CallResult result, CallCallback done)
{
    // Queuing makes the callback run from the event loop, after the call returned. If this object
    // is destroyed first, Qt discards the queued event and the callback never runs.
    QMetaObject::invokeMethod(
        this,
        [result = std::move(result), done] {
            if (done)
                done(result);
        },
        Qt::QueuedConnection);
}

} // namespace mk::functions
