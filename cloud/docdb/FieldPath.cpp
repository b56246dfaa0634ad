/*
 * Splits dotted paths and follows them through nested maps to read, set or remove a value. The
 * three walks differ at a step that is missing or not a map: reading yields nullptr, setting puts
 * a new map there, and removing leaves the data as it was.
 */
#include "cloud/docdb/FieldPath.h"

namespace mk::docdb {

Result<FieldPath> FieldPath::parse(const QString& dotted)
{
    // Empty parts are kept by the split, so "a..b", ".a" and an empty text are all refused below.
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (const QString& part : parts)
        if (part.isEmpty())
            return Error::invalidArgument(QStringLiteral("Invalid field path \"%1\".").arg(dotted));
    return FieldPath(parts);
}

FieldPath FieldPath::child(const QString& segment) const
{
    // The segment is neither split nor checked: child("a.b") adds one segment containing a dot,
    // where parse would make two.
    FieldPath p = *this;
    p.m_segments.append(segment);
    return p;
}

const Value* valueAt(const Map& data, const FieldPath& path)
{
    const Map* map = &data;
    const Value* v = nullptr;
    for (const QString& segment : path.segments()) {
        // Tested one step late, so the last value need not be a map: with a = 5, "a" finds 5 but
        // "a.b" gives nullptr.
        if (!map)
            return nullptr;
        v = map->value(segment);
        if (!v)
            return nullptr;
        map = v->asMap();
    }
    return v;
}

void setValueAt(Map& data, const FieldPath& path, Value value)
{
    if (path.isEmpty())
        return;
    Map* map = &data;
    const auto& segs = path.segments();
    for (qsizetype i = 0; i + 1 < segs.size(); ++i) {
        Value& slot = (*map)[segs[i]];
        // Setting "a.b" to 1 where a = 5 leaves a = {b: 1}; the 5 is lost.
        if (!slot.asMap())
            slot = Map{};
        map = slot.asMap();
    }
    (*map)[segs.last()] = std::move(value);
}

void removeValueAt(Map& data, const FieldPath& path)
{
    if (path.isEmpty())
        return;
    Map* map = &data;
    const auto& segs = path.segments();
    for (qsizetype i = 0; i + 1 < segs.size(); ++i) {
        auto it = map->find(segs[i]);
        if (it == map->end() || !it->second.asMap())
            return;
        map = it->second.asMap();
    }
    map->erase(segs.last());
}

} // namespace mk::docdb
