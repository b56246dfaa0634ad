#pragma once

#include <QHash>
#include <QString>
#include <map>

namespace mk {

// The proof identifiers seen within the proofs' lifetime. An identifier is
// remembered until its proof could no longer pass the time check, so the
// table stays as small as the traffic of a few minutes.
class DPoPReplayCache {
public:
    // False when `jti` was admitted before and has not yet expired; otherwise
    // remembers it until `forgetAfterSeconds`.
    bool admit(const QString& jti, qint64 forgetAfterSeconds, qint64 nowSeconds);
    qsizetype size() const { return m_seen.size(); }

private:
    QHash<QString, qint64> m_seen;
    std::multimap<qint64, QString> m_byExpiry;
};

} // namespace mk
