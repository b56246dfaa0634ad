#include "server/DocdbSessionWorker.h"

#include "server/KeptWriteId.h"

#include "cloud/docdb/Wire.h"

#include <QElapsedTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace mk::server {

using json = nlohmann::json;
using namespace mk::docdb;

namespace {

// A listener target's number: an integer the client chose.
std::optional<qint64> targetOf(const json& request)
{
    if (!request.contains("target") || !request["target"].is_number_integer())
        return std::nullopt;
    return request["target"].get<qint64>();
}

Error malformed(const QString& what)
{
    return Error::invalidArgument(QStringLiteral("Malformed request: %1").arg(what));
}

qint64 bytesOf(const QString& text)
{
    return text.size() * qint64(sizeof(QChar));
}

} // namespace

DocdbSessionWorker::DocdbSessionWorker(std::shared_ptr<Engine> engine, std::shared_ptr<auth::AuthServer> authServer,
                                       std::shared_ptr<CommitQueue> commits, const DocdbSession::Limits& limits)
    : m_engine(std::move(engine)),
      m_authServer(std::move(authServer)),
      m_commits(std::move(commits)),
      m_limits(limits),
      m_turns(limits.turns),
      m_link(std::make_shared<ClientLink>()),
      m_encoder(std::make_unique<AnswerEncoder>(
          limits.encoders, [this](QString text, qint64 estimate) { encoded(std::move(text), estimate); }))
{
    m_link->context = this;
    m_link->access = [this] { return access(); };
    m_roomCheck.setSingleShot(true);
    // It looks again while it is still held for the shared budget alone.
    connect(&m_roomCheck, &QTimer::timeout, this, &DocdbSessionWorker::resumeIfCaughtUp);
}

DocdbSessionWorker::~DocdbSessionWorker()
{
    // What it made and the session never took, encoded or not, no longer
    // counts: once the encoder stopped nothing changes that.
    m_encoder->stop();
    if (m_limits.sendBudget)
        m_limits.sendBudget->encoding -= m_answersOnTheirWay;
    m_encoder.reset();
    {
        std::lock_guard lock(m_inboxMutex);
        giveBackFirstAnswerLocked();
    }
    if (m_turns)
        m_turns->forget(this);
    // First, while the link's context is still this object: the engine
    // reads it, under its lock, on whichever thread delivers.
    m_engine->detachClient(m_link.get());
    for (auto& [target, listener] : m_listeners)
        listener.flag->active = false;
}

bool DocdbSessionWorker::take(QString text)
{
    std::lock_guard lock(m_inboxMutex);
    if (m_stopped)
        return true;
    m_waitingBytes += bytesOf(text);
    m_heldBytes += bytesHeldBy(text);
    m_requestBytes += text.size();
    m_waiting.push_back(std::move(text));
    m_waitingCount = int(m_waiting.size());
    if (qsizetype(m_waiting.size()) > m_limits.maxWaitingRequests || m_waitingBytes > m_limits.maxWaitingBytes) {
        m_stopped = true;
        clearWaitingLocked();
        return false;
    }
    scheduleTurnLocked();
    return true;
}

void DocdbSessionWorker::stop()
{
    std::lock_guard lock(m_inboxMutex);
    m_stopped = true;
    m_descriptor = -1;
    clearWaitingLocked();
    giveBackFirstAnswerLocked();
}

void DocdbSessionWorker::giveBackFirstAnswerLocked()
{
    if (m_firstAnswerOf.isEmpty())
        return;
    m_limits.sendBudget->giveBackFirstAnswer(m_firstAnswerOf, std::exchange(m_firstAnswerMaking, false));
    m_firstAnswerOf.clear();
}

void DocdbSessionWorker::clearWaitingLocked()
{
    for (const QString& text : m_waiting) {
        m_heldBytes -= bytesHeldBy(text);
        m_requestBytes -= text.size();
    }
    m_waiting.clear();
    m_waitingBytes = 0;
    m_waitingCount = 0;
}

void DocdbSessionWorker::checkRoomLater()
{
    if (m_roomCheck.isActive())
        return;
    m_roomCheckMs = std::clamp(2 * m_roomCheckMs, kRoomCheckMs, kRoomCheckMaxMs);
    m_roomCheck.start(m_roomCheckMs);
}

qint64 DocdbSessionWorker::kernelUnsent() const
{
    return kernelUnsentOn(m_descriptor);
}

qint64 DocdbSessionWorker::kernelUnsentOn(qintptr descriptor)
{
    int bytes = 0;
    if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &bytes) != 0)
        return 0;
    return bytes;
}

bool DocdbSessionWorker::behindLocked()
{
    m_waitsForRoom = false;
    const qint64 outstanding = m_unsent + m_answersOnTheirWay;
    if (outstanding > m_limits.fairShareBytes)
        return true;
    const auto& budget = m_limits.sendBudget;
    if (!budget)
        return false;
    // Nothing is made once the budget is full, whoever asks: one answer
    // made for each of a crowd of readers with nothing unsent would pass it
    // by as many answers as there are readers. Past the reserve only a
    // client that has read all it was sent, what the kernel holds for it
    // too, gets more made; so do all, while the encoders keep up, below it.
    // A client that has yet to read an answer beyond its sign-in's has
    // shown nothing: a crowd that connects and never reads looks just as
    // caught up until its first answers, and would take the reserve from
    // the clients that do read; all it gets past the reserve's mark is its
    // account's one answer of the reserve's first half
    // (SendBudget::takeFirstAnswer), so a visitor's first read is made
    // while a crowd of another account holds the budget.
    const qint64 held = budget->held();
    bool full = held >= budget->room();
    const bool caughtUp = outstanding == 0 && kernelUnsent() == 0;
    if (caughtUp && m_answersMade > 1 && !m_hasRead) {
        m_hasRead = true;
        giveBackFirstAnswerLocked();
    }
    // Until it signs in, a session with nothing on its way has its next
    // answer made whatever the budget holds: all it can be sent then is a
    // sign-in's answer or a refusal, small, and made one at a time a crowd
    // of strangers holds one each at most. Held for room, a visitor's
    // sign-in would wait until a crowd of readers holding the budget is let
    // go.
    if (caughtUp && !m_signedInOnce)
        return false;
    if (!full && budget->full()) {
        full = !caughtUp || !m_hasRead;
        if (full && caughtUp) {
            if (m_firstAnswerOf.isEmpty()) {
                const QString account = owner();
                if (budget->takeFirstAnswer(account)) {
                    m_firstAnswerOf = account;
                    m_firstAnswerMaking = true;
                }
            }
            full = m_firstAnswerOf.isEmpty();
        }
    }
    if (!full && outstanding > 0)
        full = budget->encoding > budget->encodingLimit;
    // With nothing on its way, no event of its own tells it of room.
    m_waitsForRoom = full && outstanding == 0;
    return full;
}

void DocdbSessionWorker::setUnsent(qint64 bytes)
{
    m_unsent = bytes;
    resumeIfCaughtUp();
}

void DocdbSessionWorker::resumeIfCaughtUp()
{
    std::lock_guard lock(m_inboxMutex);
    if (m_heldBack && behindLocked()) {
        // Held now for the shared budget alone: it looks again on its own
        // thread.
        if (m_waitsForRoom && !m_stopped)
            QMetaObject::invokeMethod(
                this, [this] { checkRoomLater(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_heldBack)
        return;
    m_heldBack = false;
    m_roomCheckMs = 0;
    if (!m_stopped && !m_waiting.empty())
        scheduleTurnLocked();
}

void DocdbSessionWorker::scheduleTurnLocked()
{
    if (m_heldBack || std::exchange(m_turnScheduled, true))
        return;
    // The scheduler is asked on its own thread, this one's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_turns)
                m_turns = std::make_shared<TurnScheduler>();
            m_turns->ready(this);
        },
        Qt::QueuedConnection);
}

TurnTaken DocdbSessionWorker::takeTurn(bool one)
{
    const qint64 budgetNs = qint64(m_limits.turnBudgetMs) * 1'000'000;
    QElapsedTimer turn;
    turn.start();
    const int requests = one ? 1 : m_limits.requestsPerTurn;
    int handled = 0;
    for (int i = 0; i < requests; ++i) {
        if (i > 0 && turn.nsecsElapsed() >= budgetNs)
            break;
        QString text;
        {
            std::lock_guard lock(m_inboxMutex);
            if (m_stopped || m_waiting.empty())
                break;
            // Its answers wait to be read: it makes no more until they are.
            if (behindLocked()) {
                m_heldBack = true;
                if (m_waitsForRoom)
                    checkRoomLater();
                break;
            }
            text = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_waitingBytes -= bytesOf(text);
            m_waitingCount = int(m_waiting.size());
        }
        handleText(text);
        m_heldBytes -= bytesHeldBy(text);
        m_requestBytes -= text.size();
        ++handled;
    }
    if (!m_signedInOnce)
        emit turnTaken();
    std::lock_guard lock(m_inboxMutex);
    const bool left = !m_stopped && !m_waiting.empty();
    if (left && !m_heldBack)
        return {handled, true, !one && (handled == requests || turn.nsecsElapsed() >= budgetNs)};
    m_turnScheduled = false;
    // Held back with requests still waiting: it asked more than it was given.
    return {handled, false, !one && left};
}

QString DocdbSessionWorker::owner() const
{
    std::lock_guard lock(m_callerMutex);
    return m_caller ? m_caller->uid : QString();
}

Access DocdbSessionWorker::access() const
{
    std::lock_guard lock(m_callerMutex);
    if (!m_caller || m_expiresAt <= Clock::system().now())
        return {};
    return {m_caller, false};
}

void DocdbSessionWorker::send(json message, bool delivery)
{
    if (m_stopped)
        return;
    // Counted before it is encoded, so no more is made for a client that
    // has not read what it was sent; held until the session takes it
    // (DocdbSession::send), which hands it back.
    const qint64 estimate = AnswerEncoder::estimatedBytes(message) + kOverheadBytes;
    ++m_answersMade;
    // A change cannot wait for room the way a request does, nor be left
    // out: a client that has not read what it was sent while it would pass
    // the shared budget is let go instead, and catches up when it comes
    // back.
    if (delivery && m_limits.sendBudget && m_limits.sendBudget->held() + estimate > m_limits.sendBudget->room() &&
        (m_unsent + m_answersOnTheirWay > 0 || kernelUnsent() > 0)) {
        stop();
        emit fellBehind();
        return;
    }
    m_heldBytes += estimate;
    m_answersOnTheirWay += estimate;
    if (m_limits.sendBudget)
        m_limits.sendBudget->encoding += estimate;
    m_encoder->encode(std::move(message), estimate);
}

void DocdbSessionWorker::encoded(QString text, qint64 estimate)
{
    // Still counted on its way to the session (see answerTaken): an answer
    // crossing to the socket's thread holds its memory as well.
    const qint64 held = m_stopped ? 0 : bytesHeldBy(text);
    if (m_limits.sendBudget)
        m_limits.sendBudget->encoding += held - estimate;
    m_heldBytes += held - estimate;
    m_answersOnTheirWay += held - estimate;
    {
        std::lock_guard lock(m_inboxMutex);
        if (std::exchange(m_firstAnswerMaking, false))
            m_limits.sendBudget->firstAnswerMade();
    }
    if (m_stopped)
        return;
    emit outgoing(text);
    // The estimate may have been high, and the encoders have caught up a bit.
    resumeIfCaughtUp();
}

void DocdbSessionWorker::answer(const json& id, json body)
{
    body["id"] = id;
    body["ok"] = true;
    send(std::move(body));
}

void DocdbSessionWorker::fail(const json& id, const Error& error)
{
    send(json{{"id", id}, {"error", wire::fromError(error)}});
}

void DocdbSessionWorker::handleText(const QString& text)
{
    json request = json::parse(text.toStdString(), nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("op") || !request["op"].is_string()) {
        fail(nullptr, malformed(QStringLiteral("not a JSON object with an \"op\"")));
        return;
    }
    handle(request);
}

void DocdbSessionWorker::handle(const json& request)
{
    const json id = request.contains("id") ? request["id"] : json();
    if (!id.is_null() && !id.is_number_integer()) {
        fail(nullptr, malformed(QStringLiteral("\"id\" must be an integer")));
        return;
    }
    const std::string op = request["op"].get<std::string>();
    // Whatever this client asks next sees the commits it sent before. Only
    // its own make it wait: another client's requests must not break up the
    // group the queue is gathering.
    if (op != "commit" && m_commitsQueued > 0)
        m_commits->flush();
    if (op == "auth") {
        if (!request.contains("idToken") || !request["idToken"].is_string()) {
            fail(id, malformed(QStringLiteral("auth needs an idToken")));
            return;
        }
        auto verified = m_authServer->verifyIdToken(QString::fromStdString(request["idToken"].get<std::string>()));
        if (!verified.ok()) {
            {
                std::lock_guard lock(m_callerMutex);
                m_caller.reset();
            }
            emit signedInChanged(false);
            fail(id, Error{ErrorCode::unauthenticated, verified.error().message});
            return;
        }
        CallerIdentity caller = verified->callerIdentity();
        {
            std::lock_guard lock(m_callerMutex);
            m_caller = caller;
            m_expiresAt = verified->expiresAt;
        }
        m_signedInOnce = true;
        emit signedInChanged(true);
        answer(id, {{"uid", caller.uid.toStdString()}});
        return;
    }
    if (op == "get") {
        if (!request.contains("path") || !request["path"].is_string()) {
            fail(id, malformed(QStringLiteral("get needs a path")));
            return;
        }
        auto snap = m_engine->get(access(),
                                  ResourcePath::parse(QString::fromStdString(request["path"].get<std::string>())));
        if (!snap.ok())
            fail(id, snap.error());
        else
            answer(id, {{"doc", wire::fromSnapshot(*snap)}});
        return;
    }
    if (op == "query") {
        auto query = request.contains("query")
                         ? wire::toQuery(request["query"])
                         : Result<QueryDefinition>(malformed(QStringLiteral("query needs a query")));
        if (!query.ok()) {
            fail(id, query.error());
            return;
        }
        auto snap = m_engine->runQuery(access(), *query);
        if (!snap.ok())
            fail(id, snap.error());
        else
            answer(id, {{"snapshot", wire::fromQuerySnapshot(*snap)}});
        return;
    }
    if (op == "commit") {
        if (!request.contains("writes") || !request["writes"].is_array()) {
            fail(id, malformed(QStringLiteral("commit needs writes")));
            return;
        }
        std::vector<Mutation> mutations;
        mutations.reserve(request["writes"].size());
        for (const json& w : request["writes"]) {
            auto m = wire::toMutation(w);
            if (!m.ok()) {
                fail(id, m.error());
                return;
            }
            mutations.push_back(std::move(*m));
        }
        std::vector<Engine::ReadVersion> reads;
        const bool transaction = request.contains("reads");
        if (transaction) {
            if (!request["reads"].is_array()) {
                fail(id, malformed(QStringLiteral("reads must be a list")));
                return;
            }
            for (const json& r : request["reads"]) {
                if (!r.is_object() || !r.contains("path") || !r["path"].is_string() || !r.contains("version") ||
                    !r["version"].is_number_integer()) {
                    fail(id, malformed(QStringLiteral("a read needs a path and a version")));
                    return;
                }
                ResourcePath path = ResourcePath::parse(QString::fromStdString(r["path"].get<std::string>()));
                if (!path.isDocument()) {
                    fail(id, malformed(QStringLiteral("a read needs a document path")));
                    return;
                }
                reads.push_back({std::move(path), r["version"].get<qint64>()});
            }
        }
        const Access caller = access();
        auto kept = keptWriteOf(request, caller.caller ? caller.caller->uid : QString());
        if (!kept.ok() || (transaction && *kept)) {
            fail(id, kept.ok() ? malformed(QStringLiteral("a transaction is never kept")) : kept.error());
            return;
        }
        Engine::CommitRequest commit{caller, std::move(mutations), std::move(reads), transaction, std::nullopt,
                                     false,  std::move(*kept)};
        ++m_commitsQueued;
        m_commits->add(std::move(commit), this, [this, id](const Status& status, bool conflict) {
            --m_commitsQueued;
            if (status)
                send(json{{"id", id}, {"error", wire::fromError(*status)}, {"conflict", conflict}});
            else
                answer(id, json::object());
        });
        return;
    }
    if (op == "listen") {
        listen(id, request);
        return;
    }
    if (op == "unlisten") {
        const auto target = targetOf(request);
        if (!target) {
            fail(id, malformed(QStringLiteral("unlisten needs a target")));
            return;
        }
        unlisten(*target);
        if (!id.is_null())
            answer(id, json::object());
        return;
    }
    fail(id, malformed(QStringLiteral("unknown op")));
}

void DocdbSessionWorker::listen(const json& id, const json& request)
{
    const auto target = targetOf(request);
    if (!target) {
        fail(id, malformed(QStringLiteral("listen needs a target number")));
        return;
    }
    if (m_listeners.contains(*target)) {
        fail(id, malformed(QStringLiteral("the target is already listening")));
        return;
    }
    if (int(m_listeners.size()) >= m_limits.maxListeners) {
        fail(id, Error{ErrorCode::resourceExhausted, QStringLiteral("Too many listeners on one connection.")});
        return;
    }
    auto flag = std::make_shared<ListenerFlag>();
    const qint64 t = *target;
    quint64 engineId = 0;
    if (request.contains("path") && request["path"].is_string()) {
        const ResourcePath path = ResourcePath::parse(QString::fromStdString(request["path"].get<std::string>()));
        engineId = m_engine->listenDocument(m_link, path, flag, [this, t](const Result<DocumentSnapshot>& r) {
            if (r.ok()) {
                send(json{{"op", "snapshot"}, {"target", t}, {"doc", wire::fromSnapshot(*r)}}, true);
            } else {
                send(json{{"op", "listenError"}, {"target", t}, {"error", wire::fromError(r.error())}});
                m_listeners.erase(t);
            }
        });
    } else if (request.contains("query")) {
        auto query = wire::toQuery(request["query"]);
        if (!query.ok()) {
            fail(id, query.error());
            return;
        }
        engineId = m_engine->listenQuery(m_link, *query, flag, [this, t](const Result<QuerySnapshot>& r) {
            if (r.ok()) {
                auto it = m_listeners.find(t);
                const bool first = it == m_listeners.end() || !std::exchange(it->second.delivered, true);
                send(json{{"op", "snapshot"}, {"target", t}, {"snapshot", wire::fromQuerySnapshot(*r, first)}}, true);
            } else {
                send(json{{"op", "listenError"}, {"target", t}, {"error", wire::fromError(r.error())}});
                m_listeners.erase(t);
            }
        });
    } else {
        fail(id, malformed(QStringLiteral("listen needs a path or a query")));
        return;
    }
    m_listeners[t] = Listener{engineId, std::move(flag)};
    if (!id.is_null())
        answer(id, json::object());
}

void DocdbSessionWorker::unlisten(qint64 target)
{
    auto it = m_listeners.find(target);
    if (it == m_listeners.end())
        return;
    it->second.flag->active = false;
    m_engine->removeListener(it->second.engineId);
    m_listeners.erase(it);
}

} // namespace mk::server
