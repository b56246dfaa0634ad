#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "platform/Clock.h"

#include <QList>

namespace mk {

// The records a query snapshot holds, in snapshot order; documents that do
// not decode are left out.
template <typename Record>
QList<Record> decodedRecords(const docdb::QuerySnapshot& snapshot, const Clock& clock)
{
    QList<Record> records;
    for (const docdb::DocumentSnapshot& doc : snapshot)
        if (auto record = Record::from(doc.data(), clock))
            records.append(std::move(*record));
    return records;
}

} // namespace mk
