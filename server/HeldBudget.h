#pragma once

#include <QByteArray>
#include <map>
#include <mutex>

namespace mk::server {

// What clients make the server hold of what they send, in all and per
// address group: request bodies from their head until their answer is sent,
// and WebSocket messages from their first byte until the engine has handled
// them, before sign-in and after. Taken and given back from the thread that
// takes connections and from the one that serves signed-in clients alike.
//
// Invariant: what is held stays within the total and within each group's
// share at every moment: a hold that would pass either is refused whole and
// nothing of it is counted; the caller then lets the client go.
class HeldBudget {
public:
    enum class Refusal { none, ofGroup, ofAll };

    HeldBudget(qint64 total, qint64 perGroup) : m_total(total), m_perGroup(perGroup) {}

    // Counts `bytes` more for `group`, unless that would pass a bound.
    Refusal take(const QByteArray& group, qint64 bytes);
    // Hands back `bytes` the group held.
    void giveBack(const QByteArray& group, qint64 bytes);
    qint64 held() const;

private:
    mutable std::mutex m_mutex;
    const qint64 m_total;
    const qint64 m_perGroup;
    qint64 m_held = 0;
    std::map<QByteArray, qint64> m_byGroup;
};

} // namespace mk::server
