#include "cloud/identity/GuessLimiter.h"

#include "cloud/identity/AccountStore.h"

#include <algorithm>

namespace mk {

namespace {

// Idle keys are swept at most this often.
constexpr qint64 forgetEveryMs = 60'000;

} // namespace

qint64 GuessLimiter::waitMs(const AccountStore& store, const QString& key, qint64 nowMs) const
{
    const GuessRecord r = store.guesses(m_kind, key);
    if (r.failures == 0 || nowMs - r.lastMs >= m_limits.forgetAfterMs)
        return 0;
    return std::max<qint64>(0, r.nextTryMs - nowMs);
}

void GuessLimiter::failed(AccountStore& store, const QString& key, qint64 nowMs)
{
    if (nowMs - m_lastForget >= forgetEveryMs) {
        m_lastForget = nowMs;
        store.forgetGuessesBefore(nowMs - m_limits.forgetAfterMs);
    }
    GuessRecord r = store.guesses(m_kind, key);
    if (nowMs - r.lastMs >= m_limits.forgetAfterMs)
        r = GuessRecord{};
    ++r.failures;
    r.lastMs = nowMs;
    r.nextTryMs = nowMs + delayAfter(r.failures);
    store.setGuesses(m_kind, key, r);
}

void GuessLimiter::forgiveOne(AccountStore& store, const QString& key)
{
    GuessRecord r = store.guesses(m_kind, key);
    if (r.failures <= 1) {
        store.clearGuesses(m_kind, key);
        return;
    }
    --r.failures;
    r.nextTryMs = r.lastMs + delayAfter(r.failures);
    store.setGuesses(m_kind, key, r);
}

qint64 GuessLimiter::delayAfter(int failures) const
{
    const int over = failures - m_limits.freeFailures;
    if (over <= 0)
        return 0;
    qint64 delay = m_limits.firstDelayMs;
    for (int i = 1; i < over && delay < m_limits.maxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, m_limits.maxDelayMs);
}

void GuessLimiter::succeeded(AccountStore& store, const QString& key)
{
    store.clearGuesses(m_kind, key);
}

} // namespace mk
