#include "cloud/docdb/RemoteConnection.h"

#include "cloud/docdb/PendingWrites.h"
#include "cloud/docdb/RemoteCache.h"
#include "cloud/docdb/Wire.h"
#include "platform/Clock.h"
#include "platform/RetryAfter.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace mk::docdb {

using json = nlohmann::json;

namespace {

// Kept writes sent before the first of them is answered: enough that a long
// queue goes out at the speed of the link, not of its round trips.
constexpr int kWriteWindow = 64;

Error lostConnection()
{
    return Error::unavailable(
        QStringLiteral("The connection to the server was lost; the request may or may not have been carried out."));
}

// An answer that says nothing about the write itself: it goes out again.
bool passing(ErrorCode code)
{
    switch (code) {
    case ErrorCode::unavailable:
    case ErrorCode::deadlineExceeded:
    case ErrorCode::resourceExhausted:
    case ErrorCode::unauthenticated:
    case ErrorCode::aborted:
    case ErrorCode::internal:
    case ErrorCode::unknown: return true;
    default: return false;
    }
}

} // namespace

RemoteConnection::RemoteConnection(QUrl url, std::optional<QSslConfiguration> tls, int requestTimeoutMs,
                                   std::shared_ptr<RemoteCache> cache, std::shared_ptr<PendingWrites> pending,
                                   RemoteTiming timing)
    : m_url(std::move(url)),
      m_tls(std::move(tls)),
      m_requestTimeoutMs(requestTimeoutMs),
      m_cache(std::move(cache)),
      m_pending(std::move(pending)),
      m_timing(timing),
      m_reconnect(this),
      m_retry(this),
      m_ping(this),
      m_openDeadline(this),
      m_outagePauseMs(timing.firstWritePauseMs),
      m_saveViews(this)
{
    // The timers are children, so they move to the connection's thread with
    // it: a timer left on the creating thread cannot be started here.
}

RemoteConnection::~RemoteConnection()
{
    if (m_askedWhen) {
        m_askedWhen->disconnect(this);
        m_askedWhen->abort();
    }
    saveViews();
    auto answers = std::move(m_answers);
    m_answers.clear();
    for (auto& [id, answer] : answers)
        answer(std::nullopt);
    for (auto& [key, entry] : m_beforeFirstConnection)
        entry.second(std::nullopt);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void RemoteConnection::start()
{
    m_reconnect.setSingleShot(true);
    // Never early: a wait the server asked for is kept to the millisecond.
    m_reconnect.setTimerType(Qt::PreciseTimer);
    connect(&m_reconnect, &QTimer::timeout, this, &RemoteConnection::reconnectDue);
    m_saveViews.setSingleShot(true);
    connect(&m_saveViews, &QTimer::timeout, this, &RemoteConnection::saveViews);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        m_paused = false;
        m_outagePause = false;
        pump();
    });
    connect(&m_ping, &QTimer::timeout, this, &RemoteConnection::pingDue);
    m_openDeadline.setSingleShot(true);
    connect(&m_openDeadline, &QTimer::timeout, this,
            [this] { giveUp("the server did not take the connection in time"); });
    makeSocket();
    open();
}

void RemoteConnection::makeSocket()
{
    m_socket = new QWebSocket();
    m_socket->setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
    if (m_tls)
        m_socket->setSslConfiguration(*m_tls);
    connect(m_socket, &QWebSocket::connected, this, &RemoteConnection::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RemoteConnection::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RemoteConnection::onMessage);
    connect(m_socket, &QWebSocket::pong, this, [this] { m_lastHeard.start(); });
}

void RemoteConnection::open()
{
    m_attemptLive = true;
    m_openDeadline.start(m_timing.openWithinMs);
    m_socket->open(m_url);
}

void RemoteConnection::giveUp(const char* why)
{
    if (!m_attemptLive)
        return;
    qWarning("docdb: %s; the connection is closed and opened again", why);
    // A socket of its own for the next attempt: nothing the old one still
    // says (a late close, a late answer) is taken for the new one's.
    QWebSocket* old = std::exchange(m_socket, nullptr);
    old->disconnect(this);
    old->abort();
    old->deleteLater();
    makeSocket();
    onDisconnected();
}

void RemoteConnection::pingDue()
{
    if (!connected)
        return;
    if (m_lastHeard.isValid() && m_lastHeard.elapsed() > m_timing.silentAfterMs)
        return giveUp("the server has said nothing for too long");
    m_socket->ping();
}

void RemoteConnection::sendNow(const json& message)
{
    m_socket->sendTextMessage(QString::fromStdString(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

qint64 RemoteConnection::sendRequest(json message, AnswerFn answer)
{
    const qint64 id = m_nextId++;
    message["id"] = id;
    m_answers.emplace(id, std::move(answer));
    sendNow(message);
    // A server too slow to answer is treated as gone: the connection closes,
    // a read is answered from what is known here, a kept write goes again on
    // the next connection and a transaction's outcome is unknown.
    QTimer::singleShot(m_requestTimeoutMs, this, [this, id] {
        if (m_answers.count(id))
            giveUp("a request went unanswered for too long");
    });
    return id;
}

void RemoteConnection::onConnected()
{
    m_openDeadline.stop();
    m_lastHeard.start();
    m_ping.start(m_timing.pingEveryMs);
    m_backoffMs = kMinBackoffMs;
    m_reconnectWaitsForAnswer = false;
    if (m_askedWhen)
        m_askedWhen->abort();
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

void RemoteConnection::authenticate()
{
    m_authenticatedUid.clear();
    if (!connected)
        return;
    // The writes wait for the answer: only then is it known whose they may be.
    const quint64 opening = m_openings;
    const QString token = m_token;
    sendRequest({{"op", "auth"}, {"idToken", token.toStdString()}}, [this, opening, token](const Answer& answer) {
        if (!answer || opening != m_openings || token != m_token || answer->contains("error"))
            return;
        m_authenticatedUid = QString::fromStdString(answer->value("uid", std::string()));
        m_paused = false;
        m_outagePause = false;
        pump();
    });
}

void RemoteConnection::attach()
{
    connected = true;
    firstAttemptEnded = true;
    if (m_token.isEmpty())
        m_authenticatedUid.clear();
    else
        authenticate();
    // Attached again, each listener's first delivery is the full state.
    for (auto& [target, listener] : m_listeners) {
        listener.server.reset();
        sendNow(listener.request);
    }
    auto waiting = std::move(m_beforeFirstConnection);
    m_beforeFirstConnection.clear();
    for (auto& [key, entry] : waiting)
        request(std::move(entry.first), std::move(entry.second));
}

void RemoteConnection::onDisconnected()
{
    if (!std::exchange(m_attemptLive, false))
        return;
    m_ping.stop();
    m_openDeadline.stop();
    const bool wasConnected = connected.exchange(false);
    firstAttemptEnded = true;
    m_authenticatedUid.clear();
    // Listeners hear of the loss once (not at every failed retry) and stay
    // attached: the reconnect resumes them.
    if (wasConnected)
        m_cache->connectionLost(
            Error{ErrorCode::unavailable, QStringLiteral("The connection to the server was lost; reconnecting.")});
    // Never sent: the attempt failed, so they go unanswered.
    auto waiting = std::move(m_beforeFirstConnection);
    m_beforeFirstConnection.clear();
    for (auto& [key, entry] : waiting)
        entry.second(std::nullopt);
    // Whatever was in flight has an unknown outcome; kept writes go again.
    auto answers = std::move(m_answers);
    m_answers.clear();
    for (auto& [id, answer] : answers)
        answer(std::nullopt);
    m_sinceFailure.start();
    m_reconnectWaitsForAnswer = false;
    m_reconnect.start(m_backoffMs);
    m_backoffMs = std::min(m_backoffMs * 2, kMaxBackoffMs);
    // A connection that was open and went is a server gone or cut off, not
    // one refusing: only a handshake that failed asks why.
    if (!wasConnected)
        askWhenToRetry();
}

void RemoteConnection::askWhenToRetry()
{
    if (m_askedWhen)
        m_askedWhen->abort();
    if (!m_http)
        m_http = new QNetworkAccessManager(this);
    QUrl health = m_url;
    health.setScheme(m_url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    health.setPath(QStringLiteral("/v1/health"));
    health.setQuery(QString());
    health.setFragment(QString());
    QNetworkRequest request(health);
    if (m_tls)
        request.setSslConfiguration(*m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The answer can only lengthen the wait up to the cap; past it, it is moot.
    request.setTransferTimeout(kMaxBackoffMs);
    QNetworkReply* reply = m_http->get(request);
    m_askedWhen = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { retryAnswered(reply); });
}

void RemoteConnection::retryAnswered(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_askedWhen || connected)
        return;
    m_askedWhen = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<double> asked;
    if (status == 503 || status == 429)
        asked = retryAfterSeconds(reply->rawHeader("Retry-After"), Clock::system().now());
    const qint64 askedMs = asked ? qint64(std::clamp(std::ceil(*asked * 1000.0), 0.0, double(kMaxBackoffMs))) : 0;
    const qint64 left = std::min<qint64>(askedMs, kMaxBackoffMs) - m_sinceFailure.elapsed();
    if (m_reconnectWaitsForAnswer) {
        m_reconnectWaitsForAnswer = false;
        if (left <= 0)
            return open();
        return m_reconnect.start(int(left));
    }
    if (m_reconnect.isActive() && left > m_reconnect.remainingTime())
        m_reconnect.start(int(left));
}

void RemoteConnection::reconnectDue()
{
    // The server has not said yet whether it wants a longer wait: the
    // attempt waits for its word, which comes (or is given up) within the cap.
    if (m_askedWhen && m_askedWhen->isRunning() && m_sinceFailure.elapsed() < kMaxBackoffMs) {
        m_reconnectWaitsForAnswer = true;
        return;
    }
    open();
}

void RemoteConnection::setIdToken(const QString& token)
{
    m_token = token;
    if (connected)
        authenticate();
}

void RemoteConnection::request(json message, AnswerFn answer)
{
    if (!connected) {
        if (firstAttemptEnded) {
            answer(std::nullopt);
            return;
        }
        const qint64 key = m_nextWaiting++;
        m_beforeFirstConnection.emplace(key, std::pair(std::move(message), std::move(answer)));
        QTimer::singleShot(std::min(m_requestTimeoutMs, kFirstConnectionWaitMs), this, [this, key] {
            const auto it = m_beforeFirstConnection.find(key);
            if (it == m_beforeFirstConnection.end())
                return;
            AnswerFn late = std::move(it->second.second);
            m_beforeFirstConnection.erase(it);
            late(std::nullopt);
        });
        return;
    }
    sendRequest(std::move(message), std::move(answer));
}

void RemoteConnection::send(qint64 sequence, const QString& digest, const QString& uid, json writes)
{
    m_outbox.emplace(m_nextOrder++,
                     Outgoing{sequence, digest, uid, json{{"op", "commit"}, {"writes", std::move(writes)}}, {}, false});
    endOutagePause();
    pump();
}

void RemoteConnection::sendTransaction(const QString& uid, json message, DatabaseBackend::CommitDone done)
{
    if (!connected) {
        done(Error::unavailable(QStringLiteral("A transaction needs the server, and it cannot be reached.")), false);
        return;
    }
    m_outbox.emplace(m_nextOrder++, Outgoing{0, {}, uid, std::move(message), std::move(done), false});
    endOutagePause();
    pump();
}

void RemoteConnection::endOutagePause()
{
    // The new write is the question whether the server serves again: it
    // goes behind the one that waits, which goes first.
    if (!m_outagePause)
        return;
    m_outagePause = false;
    m_paused = false;
    m_retry.stop();
}

void RemoteConnection::pump()
{
    if (!connected || m_authenticatedUid.isEmpty() || m_paused)
        return;
    int inFlight = 0;
    for (auto& [order, out] : m_outbox) {
        if (out.inFlight) {
            ++inFlight;
            continue;
        }
        if (inFlight >= kWriteWindow)
            break;
        // Another user's writes wait until that user is signed in again.
        if (out.uid != m_authenticatedUid)
            continue;
        out.inFlight = true;
        ++inFlight;
        const qint64 key = order;
        const int attempt = ++out.attempt;
        sendRequest(out.sequence == 0 ? out.message : keptMessage(order, out),
                    [this, key, attempt](const Answer& answer) { answered(key, attempt, answer); });
    }
}

json RemoteConnection::keptMessage(qint64 order, const Outgoing& out) const
{
    // Every kept write older than the oldest still waiting has its answer:
    // waiting here, or in the file, where another app on it may have put one.
    qint64 oldest = out.sequence;
    const Outgoing* after = nullptr;
    for (const auto& [o, other] : m_outbox) {
        if (o >= order)
            break;
        if (other.sequence == 0)
            continue;
        oldest = std::min(oldest, other.sequence);
        if (other.uid == out.uid)
            after = &other;
    }
    if (const qint64 inFile = m_pending->oldestWaiting(); inFile > 0)
        oldest = std::min(oldest, inFile);
    json message = out.message;
    message["writeId"] = {{"device", m_pending->deviceId().toStdString()},
                          {"sequence", out.sequence},
                          {"digest", out.digest.toStdString()},
                          {"after", after ? after->sequence : 0},
                          {"acknowledged", oldest - 1}};
    if (after)
        message["writeId"]["afterDigest"] = after->digest.toStdString();
    return message;
}

void RemoteConnection::answered(qint64 order, int attempt, const Answer& answer)
{
    const auto it = m_outbox.find(order);
    if (it == m_outbox.end() || it->second.attempt != attempt)
        return;
    Outgoing& out = it->second;
    out.inFlight = false;
    if (!answer) {
        // Dropped: a kept write goes again after the reconnect; a
        // transaction's outcome is unknown.
        if (out.sequence == 0) {
            auto done = std::move(out.transactionDone);
            m_outbox.erase(it);
            done(lostConnection(), false);
        }
        return;
    }
    if (answer->contains("error")) {
        const Error error = wire::toError((*answer)["error"]);
        if (out.sequence == 0) {
            auto done = std::move(out.transactionDone);
            const bool conflict = answer->value("conflict", false);
            m_outbox.erase(it);
            done(error, conflict);
            pump();
            return;
        }
        if (passing(error.code)) {
            qWarning("docdb: a kept write was not taken (%s); trying again", qPrintable(error.toString()));
            // The pipeline starts again from this write, so none behind it
            // overtakes it: their answers (the server refuses them for going
            // ahead of it, or applies them once only) are let go.
            for (auto later = it; later != m_outbox.end(); ++later)
                if (later->second.sequence != 0 && later->second.inFlight) {
                    later->second.inFlight = false;
                    ++later->second.attempt;
                }
            m_paused = true;
            // A server whose database is away takes writes again as soon as it
            // is back: tried again soon, whatever the outage lasted. A busy or
            // refusing one is left alone longer.
            m_outagePause = error.code == ErrorCode::unavailable || error.code == ErrorCode::deadlineExceeded;
            if (m_outagePause) {
                m_retry.start(m_outagePauseMs);
                m_outagePauseMs = std::min(m_outagePauseMs * 2, m_timing.longestWritePauseMs);
            } else {
                m_retry.start(m_retryMs);
                m_retryMs = std::min(m_retryMs * 2, 30'000);
            }
            return;
        }
    }
    m_retryMs = 500;
    m_outagePauseMs = m_timing.firstWritePauseMs;
    const Status status = answer->contains("error") ? Status(wire::toError((*answer)["error"])) : std::nullopt;
    if (out.sequence == 0) {
        auto done = std::move(out.transactionDone);
        m_outbox.erase(it);
        done(status, false);
    } else {
        const qint64 sequence = out.sequence;
        m_outbox.erase(it);
        if (auto err = m_pending->remove(sequence))
            qWarning("docdb: %s", qPrintable(err->toString()));
        m_cache->settle(sequence, status);
    }
    pump();
}

void RemoteConnection::addListener(qint64 target, json request)
{
    request["target"] = target;
    Listener listener{std::move(request), false, std::nullopt};
    listener.document = listener.request.contains("path");
    if (connected)
        sendNow(listener.request);
    m_listeners.insert_or_assign(target, std::move(listener));
}

void RemoteConnection::removeListener(qint64 target)
{
    // A screen closed (or the app quitting) keeps what it last showed.
    if (const auto unsaved = m_unsavedViews.find(target); unsaved != m_unsavedViews.end()) {
        std::map<qint64, QString> one{*unsaved};
        m_unsavedViews.erase(unsaved);
        std::swap(one, m_unsavedViews);
        saveViews();
        m_unsavedViews = std::move(one);
    }
    if (m_listeners.erase(target) && connected)
        sendNow({{"op", "unlisten"}, {"target", target}});
}

void RemoteConnection::onMessage(const QString& text)
{
    m_lastHeard.start();
    json message = json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    if (message.contains("op") && message["op"].is_string()) {
        if (message.contains("target") && message["target"].is_number_integer())
            deliver(message["target"].get<qint64>(), message);
        return;
    }
    if (!message.contains("id") || !message["id"].is_number_integer())
        return; // an answer to a message sent without id (listen)
    auto it = m_answers.find(message["id"].get<qint64>());
    if (it == m_answers.end())
        return;
    AnswerFn answer = std::move(it->second);
    m_answers.erase(it);
    answer(std::move(message));
}

void RemoteConnection::deliver(qint64 target, const json& message)
{
    auto it = m_listeners.find(target);
    if (it == m_listeners.end())
        return;
    Listener& listener = it->second;
    if (message["op"] == "listenError") {
        m_cache->listenFailed(quint64(target), wire::toError(message.value("error", json())));
        m_listeners.erase(it);
        return;
    }
    if (listener.document) {
        auto snap = wire::toSnapshot(message.value("doc", json()));
        if (snap.ok())
            m_cache->serverDocument(quint64(target), *snap);
        return;
    }
    const json& body = message.contains("snapshot") ? message["snapshot"] : json();
    Result<QuerySnapshot> snap = Error::noResult();
    if (body.is_object() && !body.contains("docs")) {
        if (listener.server)
            snap = wire::applyDelivery(*listener.server, body);
    } else {
        snap = wire::toQuerySnapshot(body);
    }
    if (!snap.ok()) {
        // Out of step with the server: attach again for a full resend.
        qWarning("docdb: a delivery did not fit (%s); listening again", qPrintable(snap.error().message));
        listener.server.reset();
        sendNow({{"op", "unlisten"}, {"target", target}});
        sendNow(listener.request);
        return;
    }
    listener.server = snap->documents();
    m_cache->serverQuery(quint64(target), snap->documents(), snap->unreadablePaths());
    // Written at most once a second: a busy collection costs one write.
    if (!m_authenticatedUid.isEmpty())
        m_unsavedViews.insert_or_assign(target, m_authenticatedUid);
    if (!m_saveViews.isActive())
        m_saveViews.start(1000);
}

QByteArray RemoteConnection::viewKey(json request)
{
    request.erase("target");
    return QByteArray::fromStdString(request.dump());
}

void RemoteConnection::saveViews()
{
    const auto unsaved = std::exchange(m_unsavedViews, {});
    for (const auto& [target, uid] : unsaved) {
        const auto it = m_listeners.find(target);
        if (it == m_listeners.end() || !it->second.server)
            continue;
        m_pending->saveView(
            uid, viewKey(it->second.request),
            QByteArray::fromStdString(wire::fromQuerySnapshot(QuerySnapshot(*it->second.server)).dump()));
    }
}

} // namespace mk::docdb
