#pragma once

#include <QHash>
#include <QString>

namespace mk {

// Slows password guessing: after a few free failures for one key (an account,
// an address), each further try must wait, twice as long after every
// failure, up to a ceiling. A success clears the key; a key left alone long
// enough is forgotten.
class GuessLimiter {
public:
    struct Limits {
        int freeFailures = 5;
        qint64 firstDelayMs = 1000;
        qint64 maxDelayMs = 15 * 60 * 1000;
        qint64 forgetAfterMs = 24 * 3600 * 1000;
        // Keys remembered at most; past it the ones idle longest go first.
        int maxKeys = 100'000;
    };

    GuessLimiter() = default;
    explicit GuessLimiter(Limits limits) : m_limits(limits) {}

    // How long the key must still wait before its next try; 0: it may try.
    qint64 waitMs(const QString& key, qint64 nowMs) const;
    void failed(const QString& key, qint64 nowMs);
    void succeeded(const QString& key) { m_keys.remove(key); }

private:
    struct Record {
        int failures = 0;
        qint64 lastMs = 0;
        qint64 nextTryMs = 0;
    };
    void forgetIdle(qint64 nowMs);

    Limits m_limits;
    QHash<QString, Record> m_keys;
};

} // namespace mk
