#include "cloud/functions/Functions.h"

#include <QMetaObject>

namespace mk::functions {

Functions::Functions(std::shared_ptr<FunctionsServer> server, auth::Auth* auth, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_auth(auth)
{
}

HTTPSCallable Functions::httpsCallable(const QString& name)
{
    return HTTPSCallable(this, name);
}

void Functions::call(const QString& name, docdb::Map data, CallCallback done)
{
    if (!m_auth || !m_auth->currentUser()) {
        send(name, std::nullopt, std::move(data), std::move(done));
        return;
    }
    QPointer<Functions> self(this);
    m_auth->getIDTokenResult(false, [self, name, data = std::move(data), done](const auth::AuthResult<auth::IDTokenResult>& token) {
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
    // Queued even on one thread, so the call never runs inside its caller,
    // as with a server across the network.
    QPointer<Functions> self(this);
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

void Functions::answer(CallResult result, CallCallback done)
{
    QMetaObject::invokeMethod(
        this,
        [result = std::move(result), done] {
            if (done)
                done(result);
        },
        Qt::QueuedConnection);
}

} // namespace mk::functions
