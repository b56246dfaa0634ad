#include "server/DatabaseProbe.h"

#include <QLoggingCategory>
#include <QTimer>

namespace mk::server {

Q_LOGGING_CATEGORY(lcProbe, "mk.server")

DatabaseProbe::DatabaseProbe(std::function<bool()> ask, int answerWithinMs, QObject* parent)
    : QObject(parent), m_ask(std::move(ask)), m_answerWithinMs(answerWithinMs)
{
    m_thread.setObjectName(QStringLiteral("health"));
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
    m_thread.start();
}

DatabaseProbe::~DatabaseProbe()
{
    // A question on its way finishes first (its own bounds hold it); its
    // answer goes nowhere.
    m_thread.quit();
    m_thread.wait();
    delete m_home;
}

void DatabaseProbe::check(std::function<void(bool)> done)
{
    const quint64 id = ++m_lastId;
    m_waiting.emplace(id, std::move(done));
    QTimer::singleShot(m_answerWithinMs, this, [this, id] { answer(id, false); });
    if (std::exchange(m_asking, true))
        return;
    const quint64 round = ++m_round;
    // The one function, not a copy: what it keeps between questions (its
    // connection) is kept. Only the probe's thread calls it, one question
    // at a time, and the thread ends before the function goes.
    QMetaObject::invokeMethod(m_home, [this, round] {
        const bool answers = m_ask();
        QMetaObject::invokeMethod(
            this, [this, round, answers] { heard(round, answers); }, Qt::QueuedConnection);
    });
}

void DatabaseProbe::heard(quint64 round, bool answers)
{
    if (round != m_round)
        return;
    m_asking = false;
    note(answers);
    // Everyone still waiting: the answer is as fresh as any would be.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& [id, done] : waiting)
        done(answers);
}

void DatabaseProbe::note(bool answers)
{
    // Said once each time it changes, not at every health check.
    if (answers == std::exchange(m_answered, answers))
        return;
    if (answers)
        qCInfo(lcProbe) << "the database answers again";
    else
        qCWarning(lcProbe).noquote() << "the database does not answer within" << m_answerWithinMs
                                     << "ms: health checks are answered 503";
}

void DatabaseProbe::answer(quint64 id, bool answers)
{
    // Heard already: the database answered this caller in time, and its
    // deadline says nothing of it.
    auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    note(answers);
    auto done = std::move(it->second);
    m_waiting.erase(it);
    done(answers);
}

} // namespace mk::server
