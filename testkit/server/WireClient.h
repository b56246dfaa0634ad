#pragma once

#include <QObject>
#include <QUrl>
#include <QWebSocket>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace mk::server::testkit {

// A raw WebSocket client of the server's document protocol, for tests and
// benchmarks that look at the messages themselves: sends requests under
// increasing ids and keeps every message that arrives, in order.
class WireClient : public QObject {
    Q_OBJECT
public:
    explicit WireClient(QObject* parent = nullptr);

    bool open(const QUrl& url, int timeoutMs = 10'000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Sends the request with the next id; returns that id.
    qint64 send(nlohmann::json request);
    void sendRaw(const QString& text) { m_socket.sendTextMessage(text); }
    void sendBinary(const QByteArray& bytes) { m_socket.sendBinaryMessage(bytes); }
    // The answer to request `id`, waiting for it; nullopt on timeout or close.
    std::optional<nlohmann::json> answer(qint64 id, int timeoutMs = 10'000);
    // Sends and waits for the answer.
    std::optional<nlohmann::json> call(nlohmann::json request, int timeoutMs = 10'000);
    // Waits until the socket closes.
    bool waitClosed(int timeoutMs = 10'000);

    // Every message that arrived, oldest first.
    const std::deque<nlohmann::json>& received() const { return m_received; }
    // The deliveries for a listener target, oldest first.
    std::vector<nlohmann::json> deliveries(qint64 target) const;
    QWebSocket& socket() { return m_socket; }

signals:
    void messageArrived();

private:
    QWebSocket m_socket;
    qint64 m_nextId = 1;
    std::deque<nlohmann::json> m_received;
};

} // namespace mk::server::testkit
