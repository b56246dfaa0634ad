#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace mk::docdb {

class Value;

using Array = std::vector<Value>;

// A map of field names to values, kept in key order so encodings are canonical
// and two equal maps always compare equal. The order is QString's own. The
// fields sit in one sorted array: a document has a few dozen fields, read far
// more often than changed, so one allocation per map beats one per field in
// both decode time and memory. Lookups take a QString, a view or a Latin-1
// key, so readers need not build a QString per field. As with any array,
// inserting or erasing a field invalidates references to the others.
class Map {
public:
    using key_type = QString;
    using mapped_type = Value;
    using value_type = std::pair<QString, Value>;
    using Fields = std::vector<value_type>;
    using iterator = Fields::iterator;
    using const_iterator = Fields::const_iterator;
    using size_type = size_t;

    Map() = default;
    // Keys may come in any order; of repeated keys the first wins, as with
    // std::map.
    Map(std::initializer_list<value_type> fields);
    template <std::input_iterator It>
    Map(It first, It last)
    {
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }

    // Defined below Value: clang instantiates the array's members where they
    // are used, and a field needs a complete Value.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const;
    const_iterator cend() const;
    size_t size() const;
    bool empty() const;
    void clear();
    void reserve(size_t n);

    iterator find(QStringView key);
    const_iterator find(QStringView key) const;
    iterator find(QLatin1StringView key);
    const_iterator find(QLatin1StringView key) const;
    iterator find(const QString& key) { return find(QStringView(key)); }
    const_iterator find(const QString& key) const { return find(QStringView(key)); }
    iterator find(const char16_t* key) { return find(QStringView(key)); }
    const_iterator find(const char16_t* key) const { return find(QStringView(key)); }
    // The first field whose key is not below the given one.
    iterator lower_bound(QStringView key);
    const_iterator lower_bound(QStringView key) const;

    // The field's value, or nullptr when the field is absent.
    const Value* value(const QString& key) const;
    const Value* value(QLatin1StringView key) const;
    bool contains(const QString& key) const;
    bool contains(QLatin1StringView key) const;
    size_t count(const QString& key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range when the field is absent, as std::map does.
    Value& at(const QString& key);
    const Value& at(const QString& key) const;

    Value& operator[](const QString& key);
    Value& operator[](QString&& key);
    std::pair<iterator, bool> insert(value_type field);
    template <typename K, typename V>
    std::pair<iterator, bool> emplace(K&& key, V&& value);
    template <typename K, typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args);
    template <typename V>
    std::pair<iterator, bool> insert_or_assign(const QString& key, V&& value);

    size_t erase(const QString& key);
    iterator erase(const_iterator at);
    iterator erase(const_iterator first, const_iterator last);

    // For decoders that read keys in order: appends the field when its key
    // sorts after the last one, else leaves the map as it is and answers
    // false (keys out of order or repeated).
    bool appendInOrder(QString key, Value value);

    friend bool operator==(const Map& a, const Map& b);

private:
    Fields m_fields;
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
    requires(!std::same_as<T, bool>) Value(T i) : m_v(qint64(i)) {}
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

inline Map::iterator Map::begin()
{
    return m_fields.begin();
}
inline Map::iterator Map::end()
{
    return m_fields.end();
}
inline Map::const_iterator Map::begin() const
{
    return m_fields.begin();
}
inline Map::const_iterator Map::end() const
{
    return m_fields.end();
}
inline Map::const_iterator Map::cbegin() const
{
    return m_fields.cbegin();
}
inline Map::const_iterator Map::cend() const
{
    return m_fields.cend();
}
inline size_t Map::size() const
{
    return m_fields.size();
}
inline bool Map::empty() const
{
    return m_fields.empty();
}
inline void Map::clear()
{
    m_fields.clear();
}
inline void Map::reserve(size_t n)
{
    m_fields.reserve(n);
}
inline Map::iterator Map::erase(const_iterator at)
{
    return m_fields.erase(at);
}
inline Map::iterator Map::erase(const_iterator first, const_iterator last)
{
    return m_fields.erase(first, last);
}

inline bool Map::contains(const QString& key) const
{
    return find(key) != end();
}

inline bool Map::contains(QLatin1StringView key) const
{
    return find(key) != end();
}

template <typename K, typename V>
std::pair<Map::iterator, bool> Map::emplace(K&& key, V&& value)
{
    QString k(std::forward<K>(key));
    const auto it = lower_bound(k);
    if (it != end() && it->first == k)
        return {it, false};
    return {m_fields.emplace(it, std::move(k), Value(std::forward<V>(value))), true};
}

template <typename K, typename... Args>
std::pair<Map::iterator, bool> Map::try_emplace(K&& key, Args&&... args)
{
    QString k(std::forward<K>(key));
    const auto it = lower_bound(k);
    if (it != end() && it->first == k)
        return {it, false};
    return {m_fields.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::move(k)),
                             std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
}

template <typename V>
std::pair<Map::iterator, bool> Map::insert_or_assign(const QString& key, V&& value)
{
    const auto it = lower_bound(key);
    if (it != end() && it->first == key) {
        it->second = std::forward<V>(value);
        return {it, false};
    }
    return {m_fields.emplace(it, key, Value(std::forward<V>(value))), true};
}

// The database's total order over values: null < booleans < numbers (integers
// and doubles compared by value, NaN first) < timestamps < strings < bytes <
// arrays < maps. Returns <0, 0 or >0.
int compareValues(const Value& a, const Value& b);

// Query equality: numbers compare by value, so 1 matches 1.0.
inline bool queryEquals(const Value& a, const Value& b)
{
    return compareValues(a, b) == 0;
}

// Placeholders for write data, resolved against the stored document when the
// write is applied.
struct FieldValue {
    template <std::integral T>
    requires(!std::same_as<T, bool>) static Value increment(T by) { return incrementValue(Value(qint64(by))); }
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
