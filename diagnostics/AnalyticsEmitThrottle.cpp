/*
 * Decides for each event whether it may be sent, using a per-key repeat window and a token bucket
 * shared by all keys. allow() builds the key outside the lock, then refills the bucket, checks the
 * window and checks the budget under it. Only an event that passes both takes a token and updates
 * its key's time.
 */
#include "diagnostics/AnalyticsEmitThrottle.h"

#include "diagnostics/AnalyticsJson.h"
#include "platform/Clock.h"

#include <QMetaType>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mk {

const AnalyticsEmitThrottleOptions& AnalyticsEmitThrottleOptions::production()
{
    // Values follow the struct's field order. At 0.3 seconds a token, an empty bucket is full
    // again after 60 seconds (200 x 0.3).
    static const AnalyticsEmitThrottleOptions options{
        60,
        200,
        0.3,
        {QStringLiteral("source"), QStringLiteral("surface"), QStringLiteral("variant"), QStringLiteral("reason"),
         QStringLiteral("step")},
        {QStringLiteral("auth_completed")},
    };
    return options;
}

// Starts with a full bucket. The clock is kept by reference and must outlive the throttle.
AnalyticsEmitThrottle::AnalyticsEmitThrottle(AnalyticsEmitThrottleOptions options, const Clock* clock)
    : m_options(std::move(options)),
      m_clock(Clock::orSystem(clock)),
      m_budgetTokens(m_options.budgetMax),
      m_budgetLastRefill(m_clock.now())
{
}

QString AnalyticsEmitThrottle::keyText(const QVariant& value)
{
    if (AnalyticsJson::isInteger(value.typeId()))
        return value.toString();
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        // Shortest text that reads back as the same double, whole numbers
        // with ".0" so 1 and 1.0 stay apart.
        const double d = value.toDouble();
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
        QString text = QString::fromLatin1(buf, int(end - buf));
        if (ec == std::errc() && std::isfinite(d) && !text.contains(QLatin1Char('.')) &&
            !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    // Values with no text form give their type name, so two different ones of the same type share
    // a key.
    default: return value.canConvert<QString>() ? value.toString() : QString::fromLatin1(value.typeName());
    }
}

bool AnalyticsEmitThrottle::allow(const QString& event, const QVariantMap& properties)
{
    // Exempt events return before the lock: they use no token and leave no record.
    if (event.startsWith(QLatin1Char('$')))
        return true;
    if (m_options.neverDropEvents.contains(event))
        return true;

    // Discriminators are added in option order, giving for example
    // "auth_failed|reason=timeout|step=2". Events that differ only in other properties share a
    // key.
    QString key = event;
    for (const QString& discriminator : m_options.coalesceDiscriminators) {
        const auto it = properties.constFind(discriminator);
        if (it == properties.constEnd())
            continue;
        key += QLatin1Char('|') + discriminator + QLatin1Char('=') + keyText(*it);
    }

    std::lock_guard lock(m_lock);
    const Timestamp now = m_clock.now();

    // Refilled even if the event is then dropped: 1.5 seconds bring 5 tokens at 0.3 each. A clock
    // that steps back adds nothing.
    const double elapsed = double(now.micros - m_budgetLastRefill.micros) / 1e6;
    if (elapsed > 0 && m_options.budgetRefill > 0) {
        m_budgetTokens = std::min(m_options.budgetMax, m_budgetTokens + elapsed / m_options.budgetRefill);
        m_budgetLastRefill = now;
    }

    // Measured from the last event sent, not the last attempt: with a 60-second window, events at
    // 0, 30 and 60 seconds go, drop and go.
    const auto last = m_lastEmitByKey.find(key);
    if (last != m_lastEmitByKey.end() && double(now.micros - last->second.micros) / 1e6 < m_options.coalesceWindow)
        return false;

    // Checked after the window so repeats cost no token. A drop here records nothing, so the event
    // can pass once a token is back.
    if (m_budgetTokens < 1)
        return false;

    m_budgetTokens -= 1;
    m_lastEmitByKey[key] = now;

    // Expired entries can no longer block anything, so removing them changes no answer and only
    // limits the map's size.
    if (m_lastEmitByKey.size() > 256) {
        std::erase_if(m_lastEmitByKey, [&](const auto& entry) {
            return double(now.micros - entry.second.micros) / 1e6 >= m_options.coalesceWindow;
        });
    }
    return true;
}

} // namespace mk
