#include "cloud/docdb/DocumentSnapshot.h"

namespace mk::docdb {

const Map& DocumentSnapshot::data() const
{
    static const Map empty;
    return m_record ? m_record->data : empty;
}

QStringList QuerySnapshot::ids() const
{
    QStringList out;
    out.reserve(qsizetype(m_documents.size()));
    for (const auto& d : m_documents)
        out << d.id();
    return out;
}

} // namespace mk::docdb
