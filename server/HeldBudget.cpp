/*
 * Keeps a total and a count per group under one mutex, so both bounds are tested and both counts
 * moved in one step.
 */
#include "server/HeldBudget.h"

namespace mk::server {

HeldBudget::Refusal HeldBudget::take(const QByteArray& group, qint64 bytes)
{
    // Comes before the lock, since giveBack() locks the same non-recursive mutex; taking -10 hands
    // back 10.
    if (bytes <= 0) {
        giveBack(group, -bytes);
        return Refusal::none;
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_byGroup.find(group);
    const qint64 ofGroup = it == m_byGroup.end() ? 0 : it->second;
    // Reaching the share exactly is allowed: with 90 of 100 held, 10 more fit and 11 do not.
    if (ofGroup + bytes > m_perGroup)
        return Refusal::ofGroup;
    if (m_held + bytes > m_total)
        return Refusal::ofAll;
    m_held += bytes;
    m_byGroup[group] = ofGroup + bytes;
    return Refusal::none;
}

void HeldBudget::giveBack(const QByteArray& group, qint64 bytes)
{
    if (bytes <= 0)
        return;
    std::lock_guard lock(m_mutex);
    m_held -= bytes;
    const auto it = m_byGroup.find(group);
    // A group down to zero leaves the map, which take() reads as holding 0, so idle groups cost no
    // memory.
    if (it != m_byGroup.end() && (it->second -= bytes) <= 0)
        m_byGroup.erase(it);
}

qint64 HeldBudget::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

} // namespace mk::server
