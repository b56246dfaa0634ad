#include "cloud/docdb/RemoteConnection.h"

#include "cloud/docdb/Wire.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace mk::docdb {

using json = nlohmann::json;

namespace {

void post(const ClientLink& client, std::function<void()> fn)
{
    if (QObject* context = client.context.data())
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// The changes that turn what a listener last delivered into the full list a
// reattachment brought: removals first, then additions and modifications in
// the new order (a document that moved counts as modified), each index
// counted on the list as the changes before it left it.
std::vector<DocumentChange> changesBetween(const std::vector<DocumentSnapshot>& before,
                                           const std::vector<DocumentSnapshot>& after)
{
    std::vector<DocumentChange> changes;
    std::map<QString, const DocumentSnapshot*> next;
    for (const auto& d : after)
        next.emplace(d.id(), &d);
    std::vector<DocumentSnapshot> working;
    for (const auto& d : before) {
        if (next.contains(d.id()))
            working.push_back(d);
    }
    qsizetype index = 0;
    for (const auto& d : before) {
        if (next.contains(d.id())) {
            ++index;
            continue;
        }
        changes.push_back({DocumentChange::Type::removed, d, index, -1});
    }
    for (qsizetype i = 0; i < qsizetype(after.size()); ++i) {
        const DocumentSnapshot& d = after[size_t(i)];
        if (i < qsizetype(working.size()) && working[size_t(i)].id() == d.id()
            && working[size_t(i)].version() == d.version())
            continue;
        const auto at = std::find_if(working.begin(), working.end(), [&](const DocumentSnapshot& w) { return w.id() == d.id(); });
        if (at != working.end()) {
            const qsizetype from = at - working.begin();
            working.erase(at);
            working.insert(working.begin() + std::min(i, qsizetype(working.size())), d);
            changes.push_back({DocumentChange::Type::modified, d, from, i});
        } else {
            working.insert(working.begin() + std::min(i, qsizetype(working.size())), d);
            changes.push_back({DocumentChange::Type::added, d, -1, i});
        }
    }
    return changes;
}

} // namespace

RemoteConnection::RemoteConnection(QUrl url, std::optional<QSslConfiguration> tls)
    : m_url(std::move(url)), m_tls(std::move(tls)), m_reconnect(this)
{
    // A child, so the timer moves to the connection's thread with it: a timer
    // left on the creating thread cannot be started here and the connection
    // would never be reopened.
}

RemoteConnection::~RemoteConnection()
{
    for (auto& [id, promise] : m_pending)
        promise->set_value(std::nullopt);
    for (auto& entry : m_beforeFirstConnection)
        entry.second->set_value(std::nullopt);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void RemoteConnection::start()
{
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RemoteConnection::open);
    m_socket = new QWebSocket();
    m_socket->setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
    if (m_tls)
        m_socket->setSslConfiguration(*m_tls);
    connect(m_socket, &QWebSocket::connected, this, &RemoteConnection::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RemoteConnection::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RemoteConnection::onMessage);
    open();
}

void RemoteConnection::open()
{
    m_socket->open(m_url);
}

void RemoteConnection::sendNow(const json& message)
{
    m_socket->sendTextMessage(QString::fromStdString(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void RemoteConnection::onConnected()
{
    m_backoffMs = 100;
    const quint64 opening = ++m_openings;
    if (!m_refresher || m_token.isEmpty())
        return attach();
    // After a long sleep the held token has run out and the server would end
    // every listener attached with it: get a current one first. A refresh that
    // fails leaves the old token, and the server's refusal reaches the listeners.
    QPointer<RemoteConnection> self(this);
    m_refresher([self, opening] {
        if (self)
            QMetaObject::invokeMethod(self, [self, opening] {
                if (self && self->m_openings == opening && self->m_socket->state() == QAbstractSocket::ConnectedState)
                    self->attach();
            });
    });
}

void RemoteConnection::attach()
{
    if (!m_token.isEmpty())
        sendNow({{"op", "auth"}, {"idToken", m_token.toStdString()}});
    // Attached again, each listener's first delivery is the full state.
    for (auto& [target, listener] : m_listeners) {
        listener.resent = listener.delivered.has_value();
        sendNow(listener.request);
    }
    connected = true;
    m_everConnected = true;
    auto waiting = std::move(m_beforeFirstConnection);
    m_beforeFirstConnection.clear();
    for (auto& [message, promise] : waiting)
        request(std::move(message), std::move(promise));
}

void RemoteConnection::onDisconnected()
{
    const bool wasConnected = connected.exchange(false);
    // Listeners hear of the loss once (not at every failed retry) and stay
    // attached: the reconnect resumes them.
    if (wasConnected) {
        const Error lost{ErrorCode::unavailable, QStringLiteral("The connection to the server was lost; reconnecting.")};
        for (auto& [target, listener] : m_listeners) {
            auto flag = listener.flag;
            if (listener.onDocument)
                post(*listener.client, [flag, cb = listener.onDocument, lost] {
                    if (flag->active)
                        cb(lost);
                });
            else
                post(*listener.client, [flag, cb = listener.onQuery, lost] {
                    if (flag->active)
                        cb(lost);
                });
        }
    }
    // Never sent: the attempt failed, so they fail too.
    auto waiting = std::move(m_beforeFirstConnection);
    m_beforeFirstConnection.clear();
    for (auto& entry : waiting)
        entry.second->set_value(std::nullopt);
    // Whatever was in flight has an unknown outcome.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, promise] : pending)
        promise->set_value(std::nullopt);
    m_reconnect.start(m_backoffMs);
    m_backoffMs = std::min(m_backoffMs * 2, 5000);
}

void RemoteConnection::setIdToken(const QString& token)
{
    m_token = token;
    if (connected)
        sendNow({{"op", "auth"}, {"idToken", token.toStdString()}});
}

void RemoteConnection::request(json message, Promise promise)
{
    if (!connected) {
        if (!m_everConnected) {
            m_beforeFirstConnection.emplace_back(std::move(message), std::move(promise));
            return;
        }
        promise->set_value(std::nullopt);
        return;
    }
    const qint64 id = m_nextId++;
    message["id"] = id;
    m_pending.emplace(id, std::move(promise));
    sendNow(message);
}

void RemoteConnection::addListener(qint64 target, Listener listener)
{
    listener.request["target"] = target;
    if (connected)
        sendNow(listener.request);
    m_listeners.emplace(target, std::move(listener));
}

void RemoteConnection::removeListener(qint64 target)
{
    if (m_listeners.erase(target) && connected)
        sendNow({{"op", "unlisten"}, {"target", target}});
}

void RemoteConnection::detachClient(const ClientLink* client)
{
    std::vector<qint64> targets;
    for (const auto& [target, listener] : m_listeners)
        if (listener.client.get() == client)
            targets.push_back(target);
    for (qint64 t : targets)
        removeListener(t);
}

void RemoteConnection::onMessage(const QString& text)
{
    json message = json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    if (message.contains("op") && message["op"].is_string()) {
        if (message.contains("target") && message["target"].is_number_integer())
            deliver(message["target"].get<qint64>(), message);
        return;
    }
    if (!message.contains("id") || !message["id"].is_number_integer())
        return; // an answer to a message sent without id (auth, listen)
    auto it = m_pending.find(message["id"].get<qint64>());
    if (it == m_pending.end())
        return;
    Promise promise = std::move(it->second);
    m_pending.erase(it);
    promise->set_value(std::move(message));
}

void RemoteConnection::deliver(qint64 target, const json& message)
{
    auto it = m_listeners.find(target);
    if (it == m_listeners.end())
        return;
    Listener& listener = it->second;
    auto flag = listener.flag;
    if (message["op"] == "listenError") {
        const Error error = wire::toError(message.value("error", json()));
        if (listener.onDocument)
            post(*listener.client, [flag, cb = listener.onDocument, error] {
                if (flag->active.exchange(false))
                    cb(error);
            });
        else
            post(*listener.client, [flag, cb = listener.onQuery, error] {
                if (flag->active.exchange(false))
                    cb(error);
            });
        m_listeners.erase(it);
        return;
    }
    if (listener.onDocument) {
        auto snap = wire::toSnapshot(message.value("doc", json()));
        if (!snap.ok())
            return;
        post(*listener.client, [flag, cb = listener.onDocument, s = *snap] {
            if (flag->active)
                cb(s);
        });
        return;
    }
    const json& body = message.contains("snapshot") ? message["snapshot"] : json();
    Result<QuerySnapshot> snap = Error::noResult();
    if (body.is_object() && !body.contains("docs") && listener.delivered && !listener.resent)
        snap = wire::applyDelivery(*listener.delivered, body);
    else
        snap = wire::toQuerySnapshot(body);
    if (!snap.ok()) {
        // Out of step with the server: attach again for a full resend.
        qWarning("docdb: a delivery did not fit (%s); listening again", qPrintable(snap.error().message));
        listener.resent = listener.delivered.has_value();
        sendNow({{"op", "unlisten"}, {"target", target}});
        sendNow(listener.request);
        return;
    }
    QuerySnapshot delivered = *snap;
    if (listener.resent && listener.delivered) {
        listener.resent = false;
        auto changes = changesBetween(*listener.delivered, snap->documents());
        if (changes.empty()) {
            listener.delivered = snap->documents();
            return; // nothing happened while away
        }
        delivered = QuerySnapshot(std::make_shared<const std::vector<DocumentSnapshot>>(snap->documents()), std::move(changes));
    }
    listener.delivered = delivered.documents();
    post(*listener.client, [flag, cb = listener.onQuery, delivered] {
        if (flag->active)
            cb(delivered);
    });
}

} // namespace mk::docdb
