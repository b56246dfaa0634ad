#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mk::docdb {

class Value;

using Array = std::vector<Value>;

// A map of field names to values, kept in key order so encodings are canonical
// and two equal maps always compare equal. The order is QString's own; the
// comparator is transparent so decoders can look up a Latin-1 key without
// building a QString for it.
class Map : public std::map<QString, Value, std::less<>> {
public:
    using std::map<QString, Value, std::less<>>::map;

    // The field's value, or nullptr when the field is absent.
    const Value* value(const QString& key) const;
    const Value* value(QLatin1StringView key) const;
    bool contains(const QString& key) const;
};

// A document's fields.
using DocumentData = Map;

// A placeholder inside write data that the engine resolves when it applies the
// write (see FieldValue).
struct Sentinel {
    enum class Kind { increment, arrayUnion, arrayRemove, serverTimestamp, deleteField };
    Kind kind = Kind::deleteField;
    // The increment's operand (one element) or the elements to add or remove.
    std::shared_ptr<const Array> operands;

    friend bool operator==(const Sentinel& a, const Sentinel& b);
};

// In the order the database sorts values of different types.
enum class ValueType { null, boolean, integer, doubleValue, timestamp, string, bytes, array, map, sentinel };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T i) : m_v(qint64(i)) {}
    Value(double d) : m_v(d) {}
    Value(Timestamp t) : m_v(t) {}
    Value(QString s) : m_v(std::move(s)) {}
    Value(const char* utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(QByteArray b) : m_v(std::move(b)) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Map m) : m_v(std::move(m)) {}
    Value(Sentinel s) : m_v(std::move(s)) {}

    ValueType type() const { return ValueType(m_v.index()); }
    bool isNull() const { return type() == ValueType::null; }
    bool isNumber() const { return type() == ValueType::integer || type() == ValueType::doubleValue; }
    bool isSentinel() const { return type() == ValueType::sentinel; }

    // Type-strict readers: each answers only for its own type, so an integer
    // never reads as a double or a timestamp, and vice versa.
    std::optional<bool> asBool() const;
    std::optional<qint64> asInt() const;
    std::optional<double> asDouble() const;
    std::optional<Timestamp> asTimestamp() const;
    const QString* asString() const { return std::get_if<QString>(&m_v); }
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_v); }
    const Array* asArray() const { return std::get_if<Array>(&m_v); }
    const Map* asMap() const { return std::get_if<Map>(&m_v); }
    Map* asMap() { return std::get_if<Map>(&m_v); }
    const Sentinel* asSentinel() const { return std::get_if<Sentinel>(&m_v); }
    // Either numeric type as a double, for callers that accept both.
    std::optional<double> asNumber() const;

    // Whether the value, or anything nested in it, is a sentinel.
    bool containsSentinel() const;

    // Exact equality: types must match (1 and 1.0 differ); doubles compare by
    // value except that NaN equals NaN.
    friend bool operator==(const Value& a, const Value& b);

    // A readable rendering for logs and test failures.
    QString toDebugString() const;

private:
    std::variant<std::monostate, bool, qint64, double, Timestamp, QString, QByteArray, Array, Map, Sentinel> m_v;
};

inline bool Map::contains(const QString& key) const
{
    return find(key) != end();
}

// The database's total order over values: null < booleans < numbers (integers
// and doubles compared by value, NaN first) < timestamps < strings < bytes <
// arrays < maps. Returns <0, 0 or >0.
int compareValues(const Value& a, const Value& b);

// Query equality: numbers compare by value, so 1 matches 1.0.
inline bool queryEquals(const Value& a, const Value& b) { return compareValues(a, b) == 0; }

// Placeholders for write data, resolved against the stored document when the
// write is applied.
struct FieldValue {
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    static Value increment(T by) { return incrementValue(Value(qint64(by))); }
    static Value increment(double by) { return incrementValue(Value(by)); }
    static Value arrayUnion(Array elements);
    static Value arrayRemove(Array elements);
    static Value serverTimestamp();
    static Value deleteField();

private:
    static Value incrementValue(Value by);
};

void PrintTo(const Value& value, std::ostream* os);
void PrintTo(const Map& map, std::ostream* os);

} // namespace mk::docdb
