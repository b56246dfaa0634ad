/*
 * Keeps a queue of ids per group and a list of groups in serving order, where each group holds an
 * iterator to its own place. A group is in both the map and the list exactly while it has ids
 * waiting, so take() reads both fronts unchecked. With group a holding 1, 2 and b holding 3,
 * take() gives 1, 3, 2.
 */
#include "server/AddressTurns.h"

#include <algorithm>

namespace mk::server {

AddressTurns::AddressTurns(int maxPerGroup, int maxTotal) : m_maxPerGroup(maxPerGroup), m_maxTotal(maxTotal) {}

bool AddressTurns::add(const QByteArray& group, quint64 id)
{
    if (m_total >= m_maxTotal)
        return false;
    auto it = m_groups.find(group);
    if (it == m_groups.end()) {
        // A group that had nothing waiting comes last: waiting earns it
        // nothing over the groups already in line.
        it = m_groups.emplace(group, Group{{}, m_turns.insert(m_turns.end(), group)}).first;
    } else if (int(it->second.ids.size()) >= m_maxPerGroup) {
        return false;
    }
    it->second.ids.push_back(id);
    ++m_total;
    return true;
}

std::optional<quint64> AddressTurns::take()
{
    if (m_turns.empty())
        return std::nullopt;
    const auto it = m_groups.find(m_turns.front());
    Group& group = it->second;
    const quint64 id = group.ids.front();
    group.ids.pop_front();
    --m_total;
    if (group.ids.empty()) {
        // The list goes first: `group` refers into the map entry that the next line destroys.
        m_turns.erase(group.turn);
        m_groups.erase(it);
    } else {
        // Splicing moves the node itself, so group.turn stays valid at its new place.
        m_turns.splice(m_turns.end(), m_turns, group.turn);
    }
    return id;
}

void AddressTurns::remove(const QByteArray& group, quint64 id)
{
    const auto it = m_groups.find(group);
    if (it == m_groups.end())
        return;
    std::deque<quint64>& ids = it->second.ids;
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return;
    ids.erase(found);
    --m_total;
    if (ids.empty()) {
        m_turns.erase(it->second.turn);
        m_groups.erase(it);
    }
}

} // namespace mk::server
