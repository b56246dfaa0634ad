#pragma once

#include "platform/Timestamp.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <unordered_map>

namespace mk {

class Clock;

struct AnalyticsEmitThrottleOptions {
    double coalesceWindow = 60; // seconds
    double budgetMax = 200; // tokens
    double budgetRefill = 0.3; // seconds of elapsed time per regained token
    QStringList coalesceDiscriminators;
    QSet<QString> neverDropEvents;

    static const AnalyticsEmitThrottleOptions& production();
};

// Keeps bursts of identical or excessive analytics events from leaving the
// app: a repeat of the same event (with the same distinguishing properties)
// within the window is dropped, and all events draw from one token bucket.
class AnalyticsEmitThrottle {
public:
    explicit AnalyticsEmitThrottle(AnalyticsEmitThrottleOptions options, const Clock* clock = nullptr);

    // True when the event may be emitted now; the answer is final.
    bool allow(const QString& event, const QVariantMap& properties = {});

    // The text a property value contributes to the coalescing key.
    static QString keyText(const QVariant& value);

private:
    AnalyticsEmitThrottleOptions m_options;
    const Clock& m_clock;

    std::mutex m_lock;
    std::unordered_map<QString, Timestamp> m_lastEmitByKey;
    double m_budgetTokens;
    Timestamp m_budgetLastRefill;
};

} // namespace mk
