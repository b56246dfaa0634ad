#pragma once

#include "testkit/cloud/docdb/ForwardingStorage.h"

namespace mk::docdb::testkit {

// A storage that hands everything to the one it wraps, except, while asked
// to, a read of the whole database: for tests that code reads what it needs
// by path, which a large shared database must never pay a full scan for.
class WholeReadRefusingStorage final : public ForwardingStorage {
public:
    using ForwardingStorage::ForwardingStorage;

    void refuseWholeReads(bool refuse) { m_refusing = refuse; }
    int refusedWholeReads() const { return m_refused; }

    Result<std::vector<std::pair<QString, QByteArray>>> dump() override
    {
        if (!m_refusing)
            return inner().dump();
        ++m_refused;
        return Error::internal(QStringLiteral("a read of the whole database"));
    }

private:
    bool m_refusing = false;
    int m_refused = 0;
};

} // namespace mk::docdb::testkit
