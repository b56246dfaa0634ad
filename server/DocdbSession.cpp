#include "server/DocdbSession.h"

#include "server/DocdbSessionWorker.h"

#include <QAbstractSocket>
#include <QLoggingCategory>
#include <QThread>

namespace mk::server {

Q_LOGGING_CATEGORY(lcSession, "mk.server")

DocdbSession::DocdbSession(std::unique_ptr<QWebSocket> socket, std::shared_ptr<docdb::Engine> engine,
                           std::shared_ptr<auth::AuthServer> authServer, std::shared_ptr<CommitQueue> commits,
                           Limits limits, QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_limits(limits)
{
    if (!m_limits.sendBudget)
        m_limits.sendBudget = std::make_shared<SendBudget>();
    m_limits.sendBudget->kept += m_limits.socketKeptBytes;
    QThread* engineThread = commits->thread();
    m_worker = new DocdbSessionWorker(std::move(engine), std::move(authServer), std::move(commits), m_limits);
    m_worker->moveToThread(engineThread);
    // Queued when the engine has a thread of its own, so the answers keep
    // the worker's order and reach the socket on this thread.
    connect(m_worker, &DocdbSessionWorker::outgoing, this, &DocdbSession::send);
    const auto allowMessages = [this](qsizetype bytes) {
        m_socket->setMaxAllowedIncomingMessageSize(quint64(bytes));
        m_socket->setMaxAllowedIncomingFrameSize(quint64(bytes));
    };
    allowMessages(std::min(m_limits.maxSignInMessageBytes, m_limits.maxMessageBytes));
    // One slot, so the first sign-in is taken in before anyone hears of it:
    // what it hands back to the server's budget is handed back on the
    // server's thread, before the session may be moved to another.
    connect(m_worker, &DocdbSessionWorker::signedInChanged, this, [allowMessages, this](bool signedIn) {
        if (signedIn && !std::exchange(m_signedInOnce, true)) {
            // Kept once signed in: a client whose token ran out may have a
            // large commit on its way before it hears so.
            allowMessages(m_limits.maxMessageBytes);
            if (m_limits.holdBeforeSignIn)
                m_limits.holdBeforeSignIn(0);
            // What came behind the sign-in is a signed-in client's.
            handOnWaiting();
            countHeldSignedIn();
            fitReadBuffer();
        }
        emit signedInChanged(signedIn);
    });
    // Queued: the worker finds out while it delivers a commit.
    connect(m_worker, &DocdbSessionWorker::fellBehind, this, &DocdbSession::letGoBehind, Qt::QueuedConnection);
    connect(m_worker, &DocdbSessionWorker::turnTaken, this, [this] {
        handOnWaiting();
        countHeldBeforeSignIn();
    });
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &DocdbSession::onMessage);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this] {
        if (!framesHold())
            return;
        m_worker->stop();
        m_socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, [this] {
        m_worker->stop();
        dropOutbox();
        giveBackHeld();
        emit closed();
    });
    connect(m_socket.get(), &QWebSocket::bytesWritten, this, [this] {
        m_lastMoved.start();
        countQueued();
        countHeldBeforeSignIn();
        // An answer went out: its request is done with.
        countHeldSignedIn();
        if (m_socket->bytesToWrite() == 0)
            m_stalled.stop();
        else
            m_stalled.start();
    });
    m_stalled.setSingleShot(true);
    m_stalled.setInterval(m_limits.stalledMs);
    // A client that stopped reading would keep its backlog until it reads,
    // which it never does.
    connect(&m_stalled, &QTimer::timeout, this, [this] {
        qCWarning(lcSession).noquote() << "let go a client that stopped reading with" << m_counted << "bytes not sent";
        m_socket->abort();
    });
    m_overBacklog.setSingleShot(true);
    m_overBacklog.setInterval(m_limits.backlogGraceMs);
    connect(&m_overBacklog, &QTimer::timeout, this, [this] {
        // A reader that keeps reading is let finish while the server has
        // room: only one that stays behind while the shared budget is
        // short gives its room to the others.
        if (!budgetShort()) {
            if (m_counted > m_limits.fairShareBytes)
                m_overBacklog.start();
            return;
        }
        letGoBehind();
    });
    m_lastMoved.start();
    m_stuckCheck.setInterval(std::max(10, m_limits.stuckWhileFullMs / 4));
    connect(&m_stuckCheck, &QTimer::timeout, this, &DocdbSession::letGoIfStuck);
    m_lastHeard.start();
    connect(m_socket.get(), &QWebSocket::pong, this, [this] { m_lastHeard.start(); });
    connect(&m_ping, &QTimer::timeout, this, [this] {
        if (m_lastHeard.hasExpired(2 * qint64(m_limits.pingIntervalMs)))
            m_socket->abort();
        else
            m_socket->ping();
    });
    // Behind the server's gate a client that has not signed in is let go
    // by its sign-in deadline: pings start once it is served where signed-in
    // clients are (see moveWithSocketTo), so thousands of strangers put no
    // timer each on the thread that takes connections.
    if (!m_limits.holdBeforeSignIn)
        m_ping.start(m_limits.pingIntervalMs);
}

DocdbSession::~DocdbSession()
{
    // A request the worker runs now finishes before it goes; what it sends
    // then is dropped with this object's connections.
    m_worker->stop();
    m_worker->deleteLater();
    if (sendsInTurns())
        m_limits.sendTurns->forget(this);
    m_socket->disconnect(this);
    m_socket->abort();
    m_limits.sendBudget->queued -= m_counted;
    m_limits.sendBudget->kept -= m_limits.socketKeptBytes;
    giveBackHeld();
}

void DocdbSession::countQueued()
{
    // What waits for its turn holds memory as the socket's buffer does, and
    // counts in the shared budget the same: otherwise sessions that do not
    // read could hold any amount there between them.
    const qint64 unsent = m_socket->bytesToWrite();
    const qint64 now = unsent + m_outboxBytes;
    m_limits.sendBudget->queued += now - m_counted;
    m_counted = now;
    m_worker->setUnsent(unsent);
    if (now <= m_limits.fairShareBytes)
        m_overBacklog.stop();
    else if (!m_overBacklog.isActive())
        m_overBacklog.start();
}

bool DocdbSession::sendsInTurns() const
{
    return m_limits.sendTurns && m_limits.sendTurns->thread() == QThread::currentThread();
}

void DocdbSession::send(const QString& text)
{
    if (!sendsInTurns()) {
        write(text);
        return;
    }
    m_outboxBytes += DocdbSessionWorker::bytesHeldBy(text);
    m_outbox.push_back(text);
    countQueued();
    m_limits.sendTurns->ready(this);
}

qint64 DocdbSession::nextBytes() const
{
    return m_outbox.empty() ? 0 : DocdbSessionWorker::bytesHeldBy(m_outbox.front());
}

void DocdbSession::sendNext()
{
    if (m_outbox.empty())
        return;
    const QString text = std::move(m_outbox.front());
    m_outbox.pop_front();
    m_outboxBytes -= DocdbSessionWorker::bytesHeldBy(text);
    write(text);
    if (!m_outbox.empty())
        m_limits.sendTurns->ready(this);
}

void DocdbSession::dropOutbox()
{
    for (const QString& text : m_outbox)
        m_worker->answerTaken(DocdbSessionWorker::bytesHeldBy(text));
    m_outbox.clear();
    m_outboxBytes = 0;
    if (sendsInTurns())
        m_limits.sendTurns->forget(this);
}

void DocdbSession::write(const QString& text)
{
    m_worker->answerTaken(DocdbSessionWorker::bytesHeldBy(text));
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A backlog that starts now has not had the time to move yet.
    if (m_socket->bytesToWrite() == 0)
        m_lastMoved.start();
    m_socket->sendTextMessage(text);
    countQueued();
    countHeldBeforeSignIn();
    countHeldSignedIn();
    holdBacklogInBounds();
}

bool DocdbSession::pingsUnread()
{
    if (!m_frames || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Counted from the last time the client had taken everything it was
    // sent: a client that pings now and then reads its pongs long before.
    if (m_counted == 0 || m_pingBytesAtCaughtUp < 0)
        m_pingBytesAtCaughtUp = m_frames->pingBytes();
    const qint64 unread = m_frames->pingBytes() - m_pingBytesAtCaughtUp;
    if (unread <= m_limits.fairShareBytes || m_counted <= m_limits.fairShareBytes)
        return false;
    qCWarning(lcSession).noquote() << "let go a client that read none of the replies to" << unread
                                   << "bytes of its pings";
    letGo();
    return true;
}

void DocdbSession::holdBacklogInBounds()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const qint64 pending = m_counted;
    if (pending > 0 && !m_stalled.isActive())
        m_stalled.start();
    if (pending > 0 && !m_stuckCheck.isActive())
        m_stuckCheck.start();
    // Dropped at once with what it did not read: a close would keep the
    // backlog until the client reads it, which a client that stopped
    // reading never does. Past the shared budget the sessions with the
    // largest backlogs go first, so slow readers together cannot take the
    // memory either.
    if (pending > m_limits.maxPendingBytes || (budgetShort() && pending > m_limits.fairShareBytes))
        letGoBehind();
}

bool DocdbSession::budgetShort() const
{
    return m_limits.sendBudget->queued > m_limits.sendBudget->room();
}

void DocdbSession::letGoIfStuck()
{
    if (m_counted == 0) {
        m_stuckCheck.stop();
        return;
    }
    // The kernel sends what the client makes room for, whether or not the
    // socket writes more meanwhile; and what waits only for its turn to be
    // written waits for the server, not for the client.
    const qint64 kernel = DocdbSessionWorker::kernelUnsentOn(m_worker->socketDescriptor());
    if (kernel < m_kernelUnsentSeen || m_socket->bytesToWrite() == 0)
        m_lastMoved.start();
    m_kernelUnsentSeen = kernel;
    if (!m_lastMoved.hasExpired(m_limits.stuckWhileFullMs) || !m_limits.sendBudget->full())
        return;
    // Told a few times a minute at most (see the server's log handler).
    qCWarning(lcSession).noquote() << "let go a client that took none of what it was sent while the server's send "
                                      "budget was full, with"
                                   << m_counted << "bytes not sent";
    letGo();
}

void DocdbSession::letGoBehind()
{
    qCWarning(lcSession).noquote() << "let go a client that fell behind reading with" << m_counted
                                   << "bytes not sent while the server's send budget is short";
    letGo();
}

void DocdbSession::letGo()
{
    m_stuckCheck.stop();
    m_worker->stop();
    dropOutbox();
    m_socket->abort();
    countQueued();
    giveBackHeld();
}

bool DocdbSession::moveWithSocketTo(QThread* thread)
{
    const auto startPings = [this] {
        if (!m_ping.isActive())
            m_ping.start(m_limits.pingIntervalMs);
    };
    if (!m_transport) {
        startPings();
        return false;
    }
    // The socket is this session's since checkFramesOn: it goes along.
    // The WebSocket, its socket and this session go in one step, as one
    // tree: moved one after the other, an event already waiting for the
    // WebSocket could run on the new thread while its socket is still on
    // this one. Still let go by m_socket, before the session's children.
    m_socket->setParent(this);
    moveToThread(thread);
    // Started there: a timer on this thread would make every later move off
    // it cost more.
    QMetaObject::invokeMethod(this, startPings, Qt::QueuedConnection);
    return true;
}

void DocdbSession::closeSoon()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_worker->stop();
            m_socket->abort();
        },
        Qt::QueuedConnection);
}

int DocdbSession::requestsWaitingForEngine() const
{
    return m_worker->waitingCount();
}

void DocdbSession::checkFramesOn(QIODevice* transport, bool sentEarly)
{
    m_transport = transport;
    // The socket under the WebSocket is the listening server's child; as
    // this session's it goes at the latest with the session, after the
    // WebSocket that uses it, and along when the session moves.
    transport->setParent(this);
    // The WebSocket server that made the socket lets it go when it
    // disconnects, through the signal's sender: Qt finds that sender by
    // walking every connection made to the server since, one per open
    // WebSocket, so with thousands open each close and handshake cost
    // thousands of steps and the thread fell seconds behind (what closed
    // clients left stayed held meanwhile). On another thread it would also
    // race with this session letting it go. From here on only this session
    // ends it, on its own thread.
    if (auto* socket = qobject_cast<QAbstractSocket*>(transport)) {
        QObject::disconnect(socket, &QAbstractSocket::disconnected, nullptr, nullptr);
        if (m_limits.kernelSendBytes > 0)
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, m_limits.kernelSendBytes);
        m_worker->setSocketDescriptor(socket->socketDescriptor());
    }
    if (sentEarly) {
        closeForProtocolError(QStringLiteral("frames sent before the handshake was answered"));
        // What it goes on sending while the connection closes still counts.
        connect(transport, &QIODevice::readyRead, this, &DocdbSession::countHeldBeforeSignIn);
        countHeldBeforeSignIn();
        return;
    }
    m_frames = std::make_unique<ClientFrameCheck>(transport);
    // Connected after the WebSocket's own reader: by then it has taken what
    // came, pings and closes too.
    connect(transport, &QIODevice::readyRead, this, [this] {
        framesHold();
        // Also once the framing broke: a client that goes on sending while
        // its connection closes holds its bytes here meanwhile.
        countHeldBeforeSignIn();
        countHeldSignedIn();
        fitReadBuffer();
        // The WebSocket answers every ping as it reads it, without a word
        // to this session: those pongs wait in the socket as answers do,
        // and count the same, so a client that pings and never reads is
        // let go like one that asks and never reads.
        const bool backlogStarts = m_counted == 0;
        countQueued();
        if (backlogStarts)
            m_lastMoved.start();
        if (pingsUnread())
            return;
        holdBacklogInBounds();
    });
}

bool DocdbSession::framesHold()
{
    if (m_protocolBroken)
        return false;
    if (!m_frames || m_frames->catchUp())
        return true;
    closeForProtocolError(QStringLiteral("client frames must be masked"));
    return false;
}

void DocdbSession::countHeldBeforeSignIn()
{
    if (m_signedInOnce || !m_limits.holdBeforeSignIn)
        return;
    // What the WebSocket took of the message it is putting together, what
    // waits in the socket's buffer for it, the whole messages waiting here
    // and in the worker's queue, and the answers not sent yet: made by the
    // worker and on their way here, or in the socket's buffer.
    const qint64 transport = m_transport ? m_transport->bytesAvailable() + m_transport->bytesToWrite() : 0;
    const qint64 held = (m_frames ? m_frames->unfinished() : 0) + transport + m_waitingHeld + m_worker->heldBytes();
    if (m_limits.holdBeforeSignIn(held))
        return;
    m_limits.holdBeforeSignIn(0);
    m_protocolBroken = true;
    m_waiting.clear();
    m_waitingHeld = 0;
    m_worker->stop();
    // Let go at once, like a request body past the budget.
    m_socket->abort();
}

void DocdbSession::countHeldSignedIn()
{
    if (!m_signedInOnce || !m_limits.heldBudget || m_protocolBroken ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // What waits in the socket's buffer, what the WebSocket took of the
    // message it is putting together, and the whole messages the worker
    // has not handled yet: each at the size it came in, as request bodies
    // are counted.
    // The frame being read counts whole from its header on, before its
    // payload is read (see fitReadBuffer).
    const qint64 buffered = m_transport ? m_transport->bytesAvailable() : 0;
    const qint64 held = (m_frames ? m_frames->unfinished() + std::max(buffered, m_frames->payloadLeft()) : buffered) +
                        m_worker->requestBytes();
    const HeldBudget::Refusal refusal = m_limits.heldBudget->take(m_limits.heldGroup, held - m_heldSignedIn);
    if (refusal == HeldBudget::Refusal::none) {
        m_heldSignedIn = held;
        return;
    }
    // Told a few times a minute at most (see the server's log handler).
    qCWarning(lcSession).noquote() << "let go a signed-in client: what it sent passed the held-bytes budget"
                                   << (refusal == HeldBudget::Refusal::ofGroup ? "of its address" : "of all");
    m_protocolBroken = true;
    m_worker->stop();
    giveBackHeld();
    // Let go at once, like a stranger past the budget.
    m_socket->abort();
}

void DocdbSession::fitReadBuffer()
{
    auto* socket = qobject_cast<QAbstractSocket*>(m_transport.data());
    if (!m_signedInOnce || !socket || !m_frames || m_protocolBroken ||
        socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The WebSocket takes a frame only once all of it is in the socket's
    // buffer: room for the rest of the one being read (counted already),
    // and a little more; what the client sends beyond waits in the
    // kernel's buffers, not here.
    const qint64 room = kReadBytes + m_frames->payloadLeft();
    if (socket->readBufferSize() != room)
        socket->setReadBufferSize(room);
}

void DocdbSession::giveBackHeld()
{
    if (m_limits.heldBudget)
        m_limits.heldBudget->giveBack(m_limits.heldGroup, std::exchange(m_heldSignedIn, 0));
}

void DocdbSession::closeForProtocolError(const QString& reason)
{
    m_protocolBroken = true;
    m_worker->stop();
    m_socket->close(QWebSocketProtocol::CloseCodeProtocolError, reason);
}

void DocdbSession::onMessage(const QString& text)
{
    // Before anything the message asks is taken in: the frames it came in
    // must have been masked.
    if (!framesHold())
        return;
    m_lastHeard.start();
    if (!m_signedInOnce) {
        // A client that has not signed in yet sends its token and perhaps a
        // few listeners ahead of the answer: those wait their turn here, in
        // the same count as the rest of what it holds.
        m_waitingHeld += DocdbSessionWorker::bytesHeldBy(text);
        m_waiting.push_back(text);
        handOnWaiting();
        countHeldBeforeSignIn();
        return;
    }
    // Every frame that came in one read arrives here at once: they wait, and
    // the worker handles a few per turn, so one client's flood does not hold
    // up the others.
    if (!m_worker->take(text))
        m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many requests"));
    else
        countHeldSignedIn();
}

void DocdbSession::handOnWaiting()
{
    while (!m_waiting.empty() && !m_protocolBroken &&
           (m_signedInOnce || m_worker->waitingCount() < m_limits.maxWaitingBeforeSignIn)) {
        QString text = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waitingHeld -= DocdbSessionWorker::bytesHeldBy(text);
        if (!m_worker->take(std::move(text))) {
            m_waiting.clear();
            m_waitingHeld = 0;
            m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many requests"));
            return;
        }
    }
}

} // namespace mk::server
