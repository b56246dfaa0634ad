#include "cloud/docdb/DocumentSnapshot.h"

namespace mk::docdb {

DocumentSnapshot::DocumentSnapshot(const ResourcePath& path, std::shared_ptr<const DocumentRecord> record)
    : m_record(std::move(record)), m_exists(bool(m_record))
{
    if (!m_record) {
        auto missing = std::make_shared<DocumentRecord>();
        missing->path = path;
        m_record = std::move(missing);
    }
}

const ResourcePath& DocumentSnapshot::path() const
{
    static const ResourcePath none;
    return m_record ? m_record->path : none;
}

const Map& DocumentSnapshot::data() const
{
    static const Map empty;
    return m_exists ? m_record->data : empty;
}

const std::vector<DocumentSnapshot>& QuerySnapshot::none()
{
    static const std::vector<DocumentSnapshot> empty;
    return empty;
}

QStringList QuerySnapshot::ids() const
{
    QStringList out;
    out.reserve(qsizetype(size()));
    for (const auto& d : documents())
        out << d.id();
    return out;
}

} // namespace mk::docdb
