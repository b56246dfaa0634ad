#include "cloud/identity/GuessLimiter.h"

#include <algorithm>

namespace mk {

qint64 GuessLimiter::waitMs(const QString& key, qint64 nowMs) const
{
    const auto it = m_keys.constFind(key);
    if (it == m_keys.constEnd() || nowMs - it->lastMs >= m_limits.forgetAfterMs)
        return 0;
    return std::max<qint64>(0, it->nextTryMs - nowMs);
}

void GuessLimiter::failed(const QString& key, qint64 nowMs)
{
    if (!m_keys.contains(key) && m_keys.size() >= m_limits.maxKeys)
        forgetIdle(nowMs);
    Record& r = m_keys[key];
    if (nowMs - r.lastMs >= m_limits.forgetAfterMs)
        r = Record{};
    ++r.failures;
    r.lastMs = nowMs;
    const int over = r.failures - m_limits.freeFailures;
    if (over <= 0)
        return;
    qint64 delay = m_limits.firstDelayMs;
    for (int i = 1; i < over && delay < m_limits.maxDelayMs; ++i)
        delay *= 2;
    r.nextTryMs = nowMs + std::min(delay, m_limits.maxDelayMs);
}

void GuessLimiter::forgetIdle(qint64 nowMs)
{
    for (auto it = m_keys.begin(); it != m_keys.end();)
        it = nowMs - it->lastMs >= m_limits.forgetAfterMs ? m_keys.erase(it) : std::next(it);
    if (m_keys.size() < m_limits.maxKeys)
        return;
    // Still full of recent keys: the older half goes.
    std::vector<qint64> times;
    times.reserve(size_t(m_keys.size()));
    for (const Record& r : std::as_const(m_keys))
        times.push_back(r.lastMs);
    auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    const qint64 cut = *middle;
    for (auto it = m_keys.begin(); it != m_keys.end();)
        it = it->lastMs <= cut ? m_keys.erase(it) : std::next(it);
}

} // namespace mk
