#pragma once

#include "cloud/identity/AccountStore.h"

#include <QString>

namespace mk {

// Slows password guessing: after a few free failures for one key (an account,
// an address), each further try must wait, twice as long after every
// failure, up to a ceiling. A success clears the key; a key left alone long
// enough is forgotten. The counts live in the account store, so on a server
// every process on the database counts the same guesses.
class GuessLimiter {
public:
    struct Limits {
        int freeFailures = 5;
        qint64 firstDelayMs = 1000;
        qint64 maxDelayMs = 15 * 60 * 1000;
        qint64 forgetAfterMs = 24 * 3600 * 1000;
    };

    // `kind` tells this limiter's keys from another's in the store.
    explicit GuessLimiter(QString kind) : m_kind(std::move(kind)) {}
    GuessLimiter(QString kind, Limits limits) : m_kind(std::move(kind)), m_limits(limits) {}

    // How long the key must still wait before its next try; 0: it may try.
    // An error when the store cannot tell: no try is free then.
    AccountStoreResult<qint64> waitMs(const AccountStore& store, const QString& key, qint64 nowMs) const;
    // False when the failure could not be counted.
    bool failed(AccountStore& store, const QString& key, qint64 nowMs);
    void succeeded(AccountStore& store, const QString& key);
    // Takes back one failure counted for a try that turned out right or was
    // never checked; the wait is what the remaining failures earn.
    void forgiveOne(AccountStore& store, const QString& key);

private:
    qint64 delayAfter(int failures) const;

    QString m_kind;
    Limits m_limits;
    qint64 m_lastForget = 0;
};

} // namespace mk
