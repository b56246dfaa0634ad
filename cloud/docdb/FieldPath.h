#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/Value.h"

#include <QStringList>

namespace mk::docdb {

// A path to a field inside a document, written with dots: "a.b" is field b of
// the map in field a.
class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(QStringList segments) : m_segments(std::move(segments)) {}

    // Splits at dots; empty segments are refused.
    static Result<FieldPath> parse(const QString& dotted);

    const QStringList& segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    QString toString() const { return m_segments.join(QLatin1Char('.')); }
    FieldPath child(const QString& segment) const;

    friend bool operator==(const FieldPath&, const FieldPath&) = default;
    friend bool operator<(const FieldPath& a, const FieldPath& b) { return a.toString() < b.toString(); }

private:
    QStringList m_segments;
};

// The value at a field path, or nullptr when any step is missing or not a map.
const Value* valueAt(const Map& data, const FieldPath& path);
// Sets the value, creating (or replacing non-map values with) maps on the way.
void setValueAt(Map& data, const FieldPath& path, Value value);
// Removes the field if present; parents are kept.
void removeValueAt(Map& data, const FieldPath& path);

} // namespace mk::docdb
