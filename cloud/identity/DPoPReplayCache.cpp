/*
 * Keeps each entry twice, in a hash for lookup by identifier and in a multimap ordered by expiry,
 * so admit can drop outdated entries from the front before it looks.
 */
#include "cloud/identity/DPoPReplayCache.h"

namespace mk {

bool DPoPReplayCache::admit(const QString& jti, qint64 forgetAfterSeconds, qint64 nowSeconds)
{
    // The comparison is strict: an entry that expires at 100 still refuses its identifier at 100
    // and goes at 101.
    while (!m_byExpiry.empty() && m_byExpiry.begin()->first < nowSeconds) {
        const auto oldest = m_byExpiry.begin();
        const auto it = m_seen.constFind(oldest->second);
        if (it != m_seen.constEnd() && it.value() == oldest->first)
            m_seen.erase(it);
        m_byExpiry.erase(oldest);
    }
    if (m_seen.contains(jti))
        return false;
    m_seen.insert(jti, forgetAfterSeconds);
    m_byExpiry.emplace(forgetAfterSeconds, jti);
    return true;
}

} // namespace mk
