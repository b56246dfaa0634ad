/*
 * Each key's stored record holds a failure count, the time of the last failure and the earliest
 * next try; waitMs only reads it, while failed and forgiveOne recompute it through delayAfter.
 */
#include "cloud/identity/GuessLimiter.h"

#include "cloud/identity/AccountStore.h"

#include <algorithm>

namespace mk {

namespace {

// Idle keys are swept at most this often.
constexpr qint64 forgetEveryMs = 60'000;

} // namespace

AccountStoreResult<qint64> GuessLimiter::waitMs(const AccountStore& store, const QString& key, qint64 nowMs) const
{
    const auto found = store.guesses(m_kind, key);
    if (!found.ok())
        return found.error();
    const GuessRecord& r = *found;
    // An outdated record counts as none even while the sweep in failed has not removed it yet.
    if (r.failures == 0 || nowMs - r.lastMs >= m_limits.forgetAfterMs)
        return qint64(0);
    return std::max<qint64>(0, r.nextTryMs - nowMs);
}

bool GuessLimiter::failed(AccountStore& store, const QString& key, qint64 nowMs)
{
    if (nowMs - m_lastForget >= forgetEveryMs) {
        m_lastForget = nowMs;
        store.forgetGuessesBefore(nowMs - m_limits.forgetAfterMs);
    }
    const auto found = store.guesses(m_kind, key);
    if (!found.ok())
        return false;
    GuessRecord r = *found;
    if (nowMs - r.lastMs >= m_limits.forgetAfterMs)
        r = GuessRecord{};
    ++r.failures;
    r.lastMs = nowMs;
    r.nextTryMs = nowMs + delayAfter(r.failures);
    return store.setGuesses(m_kind, key, r);
}

void GuessLimiter::forgiveOne(AccountStore& store, const QString& key)
{
    const auto found = store.guesses(m_kind, key);
    // Nothing to take back from a count that cannot be read.
    if (!found.ok())
        return;
    GuessRecord r = *found;
    if (r.failures <= 1) {
        store.clearGuesses(m_kind, key);
        return;
    }
    --r.failures;
    // Reckoned from the last failure rather than from now, so time already waited still counts.
    r.nextTryMs = r.lastMs + delayAfter(r.failures);
    store.setGuesses(m_kind, key, r);
}

qint64 GuessLimiter::delayAfter(int failures) const
{
    // With the default limits failure 5 costs nothing, 6 waits 1 s, 7 waits 2 s, 15 waits 512 s,
    // and 16 would wait 1024 s but is held at 900 s.
    const int over = failures - m_limits.freeFailures;
    if (over <= 0)
        return 0;
    qint64 delay = m_limits.firstDelayMs;
    // Stopping at the ceiling also keeps a large failure count from overflowing the delay.
    for (int i = 1; i < over && delay < m_limits.maxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, m_limits.maxDelayMs);
}

void GuessLimiter::succeeded(AccountStore& store, const QString& key)
{
    store.clearGuesses(m_kind, key);
}

} // namespace mk
