#pragma once

#include "cloud/docdb/DatabaseBackend.h"

#include <QObject>
#include <functional>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <atomic>
#include <future>
#include <map>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

namespace mk::docdb {

// The socket side of RemoteBackend, on its own thread: sends requests under
// ids and hands each answer to the promise waiting for it, keeps the
// listeners and attaches them again after a reconnect.
class RemoteConnection : public QObject {
    Q_OBJECT
public:
    using Answer = std::optional<nlohmann::json>; // none: the connection dropped first
    using Promise = std::shared_ptr<std::promise<Answer>>;

    struct Listener {
        std::shared_ptr<const ClientLink> client;
        std::shared_ptr<ListenerFlag> flag;
        nlohmann::json request; // the listen message, without id
        DatabaseBackend::DocumentCallback onDocument;
        DatabaseBackend::QueryCallback onQuery;
        // What the client was last given, to tell it what changed after a
        // reattachment resent everything.
        std::optional<std::vector<DocumentSnapshot>> delivered;
        bool resent = false;
    };

    // Asked on every reconnect while a token is held; calls `done` (from any
    // thread) once the caller's ID token is current, any new one handed over
    // through setIdToken() before.
    using TokenRefresher = std::function<void(std::function<void()> done)>;

    RemoteConnection(QUrl url, std::optional<QSslConfiguration> tls);
    ~RemoteConnection() override;

    // All on the connection's thread.
    void start();
    void setIdToken(const QString& token);
    void setTokenRefresher(TokenRefresher refresher) { m_refresher = std::move(refresher); }
    void request(nlohmann::json message, Promise promise);
    void addListener(qint64 target, Listener listener);
    void removeListener(qint64 target);
    void detachClient(const ClientLink* client);

    std::atomic<bool> connected{false};

private:
    void open();
    void onConnected();
    void attach();
    void onDisconnected();
    void onMessage(const QString& text);
    void deliver(qint64 target, const nlohmann::json& message);
    void sendNow(const nlohmann::json& message);

    QUrl m_url;
    std::optional<QSslConfiguration> m_tls;
    QWebSocket* m_socket = nullptr;
    QTimer m_reconnect;
    int m_backoffMs = 100;
    qint64 m_nextId = 1;
    QString m_token;
    TokenRefresher m_refresher;
    quint64 m_openings = 0; // tells a late refresh answer from the current opening's
    std::map<qint64, Promise> m_pending;
    // Requests made while the first connection is still being opened: they
    // were never sent, so they wait for it instead of failing at start-up.
    // A failed attempt fails them; after the first connection a request made
    // while disconnected fails at once.
    std::vector<std::pair<nlohmann::json, Promise>> m_beforeFirstConnection;
    bool m_everConnected = false;
    std::map<qint64, Listener> m_listeners;
};

} // namespace mk::docdb
