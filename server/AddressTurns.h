#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <list>
#include <map>
#include <optional>

namespace mk::server {

// Requests waiting for one worker, by id, taken in turns across client
// address groups (see addressGroup): each group with requests waiting gets
// one taken in its turn, oldest first, so however many one client sends at
// once, another's request waits for at most one of each other waiting
// group's. What waits is bounded per group and in all.
class AddressTurns {
public:
    AddressTurns(int maxPerGroup, int maxTotal);

    // False, and nothing added, when the group or all already have their
    // most waiting.
    bool add(const QByteArray& group, quint64 id);
    // The request whose turn it is; none when none waits.
    std::optional<quint64> take();
    // The request no longer waits (its client went).
    void remove(const QByteArray& group, quint64 id);
    int size() const { return m_total; }

private:
    struct Group {
        std::deque<quint64> ids;
        std::list<QByteArray>::iterator turn;
    };

    int m_maxPerGroup;
    int m_maxTotal;
    int m_total = 0;
    std::map<QByteArray, Group> m_groups;
    // The groups with requests waiting, the next to be served first.
    std::list<QByteArray> m_turns;
};

} // namespace mk::server
