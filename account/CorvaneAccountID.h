#pragma once

#include <QHashFunctions>
#include <QString>

namespace mk {

// The identity server's account identifier, kept exactly as sent. Its JSON
// form is a bare string.
struct CorvaneAccountID {
    QString raw;

    // "ca_" followed by a lower-case version-7 UUID of the standard variant.
    bool isWellFormed() const;

    friend bool operator==(const CorvaneAccountID&, const CorvaneAccountID&) = default;
};

inline size_t qHash(const CorvaneAccountID& id, size_t seed = 0)
{
    return qHash(id.raw, seed);
}

} // namespace mk
