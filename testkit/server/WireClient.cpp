/*
 * Keeps each text message from a WebSocket in a list and lets blocking calls search that list
 * while a nested event loop runs. Arrival, connecting and closing all emit one signal, which wakes
 * the waiting loop to test its condition again. Messages are never removed, so answers can be
 * asked for in a different order than the requests were sent.
 */
#include "testkit/server/WireClient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace mk::server::testkit {

using json = nlohmann::json;

namespace {

// Runs the event loop until `done` holds or the time is up.
template <typename Done>
bool waitUntil(QObject* source, Done done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before each wait, so a message that is already there returns without
    // running the loop. A wake-up for something else just waits again for the time left.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 1), &loop, &QEventLoop::quit);
        QObject::connect(source, SIGNAL(messageArrived()), &loop, SLOT(quit()));
        loop.exec();
    }
    return true;
}

} // namespace

WireClient::WireClient(QObject* parent) : QObject(parent)
{
    m_socket.setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        // Parsing does not throw: text that is not JSON is stored as a discarded value, which the
        // is_object() checks skip.
        m_received.push_back(json::parse(text.toStdString(), nullptr, false));
        emit messageArrived();
    });
    connect(&m_socket, &QWebSocket::disconnected, this, &WireClient::messageArrived);
    connect(&m_socket, &QWebSocket::connected, this, &WireClient::messageArrived);
}

bool WireClient::open(const QUrl& url, int timeoutMs)
{
    m_socket.open(url);
    return waitUntil(
        this, [this] { return isOpen(); }, timeoutMs);
}

qint64 WireClient::send(json request)
{
    const qint64 id = m_nextId++;
    // Replaces an id the caller may have set. Ids run 1, 2, 3.
    request["id"] = id;
    m_socket.sendTextMessage(QString::fromStdString(request.dump()));
    return id;
}

std::optional<json> WireClient::answer(qint64 id, int timeoutMs)
{
    std::optional<json> found;
    const auto look = [&] {
        // A message with an "op" is not taken as an answer, even if its id matches.
        for (const json& m : m_received)
            if (m.is_object() && m.contains("id") && m["id"] == id && !m.contains("op")) {
                found = m;
                return true;
            }
        // A close also ends the wait. The list is searched first, so an answer that came before
        // the close is still found.
        return !isOpen();
    };
    waitUntil(this, look, timeoutMs);
    return found;
}

std::optional<json> WireClient::call(json request, int timeoutMs)
{
    return answer(send(std::move(request)), timeoutMs);
}

bool WireClient::waitClosed(int timeoutMs)
{
    return waitUntil(
        this, [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

std::vector<json> WireClient::deliveries(qint64 target) const
{
    std::vector<json> out;
    // The defaults let a message without an op or a target be compared instead of throwing.
    for (const json& m : m_received)
        if (m.is_object() && m.value("op", "") == "snapshot" && m.value("target", -1) == target)
            out.push_back(m);
    return out;
}

} // namespace mk::server::testkit
