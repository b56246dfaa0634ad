#pragma once

#include "cloud/auth/Auth.h"
#include "cloud/functions/CallContext.h"
#include "cloud/functions/HTTPSCallable.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace mk::functions {

class FunctionsServer;

// The client of callable functions for one signed-in user. Every call carries
// the current ID token of the user's authentication client (refreshed first
// when it is about to run out); a signed-out client calls without one and the
// server refuses it with unauthenticated.
//
// Lives on the thread that created it; answers arrive there, always after the
// call returned.
class Functions : public QObject {
    Q_OBJECT
public:
    Functions(std::shared_ptr<FunctionsServer> server, auth::Auth* auth, QObject* parent = nullptr);

    // The functions of a marrowick-server, called over HTTP(S) at
    // <baseUrl>/v1/functions/<name>. A call without an answer fails with
    // unavailable: it may or may not have run.
    struct Remote {
        QUrl baseUrl;
        std::optional<QSslConfiguration> tls; // for https: whom to trust
        int timeoutMs = 60'000;
    };
    Functions(Remote remote, auth::Auth* auth, QObject* parent = nullptr);

    HTTPSCallable httpsCallable(const QString& name);

    using CallCallback = std::function<void(const CallResult&)>;
    void call(const QString& name, docdb::Map data, CallCallback done);

private:
    void send(const QString& name, std::optional<QString> idToken, docdb::Map data, CallCallback done);
    void sendRemote(const QString& name, const std::optional<QString>& idToken, const docdb::Map& data,
                    CallCallback done);
    void answer(CallResult result, CallCallback done);

    std::shared_ptr<FunctionsServer> m_server;
    std::optional<Remote> m_remote;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<auth::Auth> m_auth;
};

} // namespace mk::functions
