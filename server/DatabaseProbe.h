#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <map>
#include <memory>

namespace mk::server {

// Whether the database answers, for the health check, asked on a thread and
// a connection of its own.
//
// Invariant: a caller hears within answerWithinMs, whatever the database
// does (refuses, hangs, or sits behind a stalled network hop): "does not
// answer" once that time is up; the thread that asks never waits on the
// database, and at most one question is on its way at a time.
//
// Invariant: every question goes to the same function, so what it keeps
// between questions (the one connection it asks on) lasts: a check costs
// the database no new connection while the one it has works.
class DatabaseProbe : public QObject {
    Q_OBJECT
public:
    // `ask` runs on the probe's thread: true when the database answered.
    DatabaseProbe(std::function<bool()> ask, int answerWithinMs, QObject* parent = nullptr);
    ~DatabaseProbe() override;

    // On this object's thread: `done` is called there, once, with whether
    // the database answered in time.
    void check(std::function<void(bool answers)> done);

private:
    void heard(quint64 round, bool answers);
    void answer(quint64 id, bool answers);
    // Logs a change in whether the database answers.
    void note(bool answers);

    std::function<bool()> m_ask;
    const int m_answerWithinMs;
    QThread m_thread;
    QObject* m_home = nullptr; // lives on m_thread
    std::map<quint64, std::function<void(bool)>> m_waiting;
    quint64 m_lastId = 0;
    // Whether a question is on its way, and which.
    bool m_asking = false;
    quint64 m_round = 0;
    // What the last caller heard, to log each change once.
    bool m_answered = true;
};

} // namespace mk::server
