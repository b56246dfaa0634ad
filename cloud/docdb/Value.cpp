/*
 * Keeps a document's fields in a sorted array and defines how values are compared, printed and
 * built. Map's lookups share one binary search, and insertion by key uses it to find the slot that
 * keeps the array sorted, so lookup, map equality and map ordering all depend on sorted keys.
 * Equality is strict about types, while compareValues ranks types first and lets integers and
 * doubles meet by value; both recurse into arrays and maps. The FieldValue factories build
 * sentinels whose copies share one operand array.
 */
#include "cloud/docdb/Value.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace mk::docdb {

namespace {

// Binary search, so the fields must already be sorted by the same comparison. The key type is a
// parameter so that a view or a Latin-1 key is compared directly, without building a QString.
template <typename Fields, typename Key>
auto firstNotBelow(Fields& fields, Key key)
{
    return std::lower_bound(fields.begin(), fields.end(), key, [](const Map::value_type& field, Key k) {
        return QStringView(field.first).compare(k) < 0;
    });
}

// The field with the key, or the end.
template <typename Fields, typename Key>
auto exactly(Fields& fields, Key key)
{
    const auto it = firstNotBelow(fields, key);
    // The search stops at the next larger key when the wanted one is absent: with fields a and c,
    // looking for b lands on c. Hence the equality check.
    return it != fields.end() && it->first == key ? it : fields.end();
}

} // namespace

Map::Map(std::initializer_list<value_type> fields)
{
    m_fields.reserve(fields.size());
    for (const value_type& field : fields)
        emplace(field.first, field.second);
}

Map::iterator Map::lower_bound(QStringView key)
{
    return firstNotBelow(m_fields, key);
}

Map::const_iterator Map::lower_bound(QStringView key) const
{
    return firstNotBelow(m_fields, key);
}

Map::iterator Map::find(QStringView key)
{
    return exactly(m_fields, key);
}

Map::const_iterator Map::find(QStringView key) const
{
    return exactly(m_fields, key);
}

Map::iterator Map::find(QLatin1StringView key)
{
    return exactly(m_fields, key);
}

Map::const_iterator Map::find(QLatin1StringView key) const
{
    return exactly(m_fields, key);
}

const Value* Map::value(const QString& key) const
{
    const auto it = find(key);
    return it == end() ? nullptr : &it->second;
}

const Value* Map::value(QLatin1StringView key) const
{
    const auto it = find(key);
    return it == end() ? nullptr : &it->second;
}

Value& Map::at(const QString& key)
{
    const auto it = find(key);
    if (it == end())
        throw std::out_of_range("Map::at: no such field");
    return it->second;
}

const Value& Map::at(const QString& key) const
{
    const auto it = find(key);
    if (it == end())
        throw std::out_of_range("Map::at: no such field");
    return it->second;
}

// An absent key is inserted with a null value, which shifts the fields after it. Use value() to
// look without adding.
Value& Map::operator[](const QString& key)
{
    return try_emplace(key).first->second;
}

Value& Map::operator[](QString&& key)
{
    return try_emplace(std::move(key)).first->second;
}

// An existing field keeps its value, and the returned flag is false; insert_or_assign is the one
// that replaces.
std::pair<Map::iterator, bool> Map::insert(value_type field)
{
    return emplace(std::move(field.first), std::move(field.second));
}

size_t Map::erase(const QString& key)
{
    const auto it = find(key);
    if (it == end())
        return 0;
    m_fields.erase(it);
    return 1;
}

bool Map::appendInOrder(QString key, Value value)
{
    // The fields are sorted, so comparing with the last key is enough. After b, the key c is
    // appended, while a and a second b are refused.
    if (!m_fields.empty() && QStringView(m_fields.back().first).compare(key) >= 0)
        return false;
    m_fields.emplace_back(std::move(key), std::move(value));
    return true;
}

bool operator==(const Map& a, const Map& b)
{
    // Both arrays are in key order, so a pairwise comparison suffices whatever order the fields
    // were added in.
    return a.m_fields == b.m_fields;
}

namespace {

// The variant's value when it holds a T.
template <typename T, typename Variant>
std::optional<T> held(const Variant& v)
{
    if (const auto* x = std::get_if<T>(&v))
        return *x;
    return std::nullopt;
}

} // namespace

bool operator==(const Sentinel& a, const Sentinel& b)
{
    if (a.kind != b.kind)
        return false;
    // Two sentinels without operands are equal; one with and one without are not. Past this point
    // both pointers can be dereferenced.
    if (!a.operands || !b.operands)
        return !a.operands == !b.operands;
    // Compares the elements, not the pointers, so two increments by 1 built separately are equal.
    return *a.operands == *b.operands;
}

std::optional<bool> Value::asBool() const
{
    return held<bool>(m_v);
}

std::optional<qint64> Value::asInt() const
{
    return held<qint64>(m_v);
}

std::optional<double> Value::asDouble() const
{
    return held<double>(m_v);
}

std::optional<Timestamp> Value::asTimestamp() const
{
    return held<Timestamp>(m_v);
}

// Large integers are rounded here: 2^53 + 1 reads as 2^53. That is why compareNumbers handles
// integers separately.
std::optional<double> Value::asNumber() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return double(*i);
    return asDouble();
}

bool Value::containsSentinel() const
{
    switch (type()) {
    case ValueType::sentinel: return true;
    case ValueType::array:
        for (const auto& v : *asArray())
            if (v.containsSentinel())
                return true;
        return false;
    case ValueType::map:
        for (const auto& [k, v] : *asMap())
            if (v.containsSentinel())
                return true;
        return false;
    default: return false;
    }
}

bool operator==(const Value& a, const Value& b)
{
    if (a.type() != b.type())
        return false;
    // Doubles are taken out of the variant's own comparison, under which NaN would differ from
    // itself.
    if (a.type() == ValueType::doubleValue) {
        const double x = *a.asDouble(), y = *b.asDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Arrays, maps and sentinel operands come back to this operator for their elements, so the NaN
    // rule holds at every depth.
    return a.m_v == b.m_v;
}

namespace {

// Integers and doubles share one rank in the cross-type order.
int typeRank(ValueType t)
{
    switch (t) {
    case ValueType::null: return 0;
    case ValueType::boolean: return 1;
    case ValueType::integer:
    case ValueType::doubleValue: return 2;
    case ValueType::timestamp: return 3;
    case ValueType::string: return 4;
    case ValueType::bytes: return 5;
    case ValueType::array: return 6;
    case ValueType::map: return 7;
    case ValueType::sentinel: return 8;
    }
    return 8;
}

template <typename T>
int cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value& a, const Value& b)
{
    // Two integers are compared without passing through double, which could make distinct large
    // values look equal.
    const auto ai = a.asInt(), bi = b.asInt();
    if (ai && bi)
        return cmp(*ai, *bi);
    const double x = *a.asNumber(), y = *b.asNumber();
    const bool xn = std::isnan(x), yn = std::isnan(y);
    // NaN sorts below every other number and equal to itself; plain < would leave it unordered and
    // break sorting.
    if (xn || yn)
        return xn && yn ? 0 : (xn ? -1 : 1);
    // An integer beyond 2^53 loses precision as a double; compare exactly when
    // the double is within the integer range.
    if (ai || bi) {
        const qint64 i = ai ? *ai : *bi;
        const double d = ai ? y : x;
        int r;
        // The range is checked before the cast below, because converting a double outside the
        // range of qint64 is undefined. Infinities are settled here too.
        if (d < -9.2233720368547758e18)
            r = 1;
        else if (d >= 9.2233720368547758e18)
            r = -1;
        else {
            // Compares with the floor first, then lets a fraction break the tie. For 3 and 3.5 the
            // floor is 3, the integers tie, and the fraction makes 3 the smaller. For -3 and -3.5
            // the floor is -4, so -3 is the larger.
            const double floorD = std::floor(d);
            const qint64 di = qint64(floorD);
            r = i < di ? -1 : (i > di ? 1 : (d > floorD ? -1 : 0));
        }
        // The result so far is integer against double, so it is negated when the double came
        // first: 3.5 against 3 gives -1 above and returns 1.
        return ai ? r : -r;
    }
    return cmp(x, y);
}

} // namespace

// Values of different rank are settled by rank alone. Past that check both have the same type, or
// both are numbers, which is what makes the unchecked dereferences below valid.
int compareValues(const Value& a, const Value& b)
{
    const int ra = typeRank(a.type()), rb = typeRank(b.type());
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.type()) {
    case ValueType::null: return 0;
    case ValueType::boolean: return cmp(*a.asBool(), *b.asBool());
    case ValueType::integer:
    case ValueType::doubleValue: return compareNumbers(a, b);
    case ValueType::timestamp: return cmp(a.asTimestamp()->micros, b.asTimestamp()->micros);
    case ValueType::string:
        return a.asString()->compare(*b.asString()) < 0 ? -1 : (*a.asString() == *b.asString() ? 0 : 1);
    case ValueType::bytes: return cmp(*a.asBytes(), *b.asBytes());
    // The first differing element decides, and a prefix sorts before the longer array: [1, 9] <
    // [2], and [1] < [1, 0].
    case ValueType::array: {
        const Array &x = *a.asArray(), &y = *b.asArray();
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (int c = compareValues(x[i], y[i]))
                return c;
        return cmp(x.size(), y.size());
    }
    // Walks both maps in key order; at each step the key counts before the value. So {a: 2} < {b:
    // 1}, and {a: 1} < {a: 1, b: 0}.
    case ValueType::map: {
        const Map &x = *a.asMap(), &y = *b.asMap();
        auto i = x.begin(), j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (int c = i->first.compare(j->first))
                return c < 0 ? -1 : 1;
            if (int c = compareValues(i->second, j->second))
                return c;
        }
        return cmp(x.size(), y.size());
    }
    // Sentinels tie whatever their kind or operands, although operator== tells them apart.
    case ValueType::sentinel: return 0;
    }
    return 0;
}

QString Value::toDebugString() const
{
    switch (type()) {
    case ValueType::null: return QStringLiteral("null");
    case ValueType::boolean: return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case ValueType::integer: return QString::number(*asInt());
    // Seventeen digits identify a double exactly, and the suffix keeps 1.0, shown as 1d, apart
    // from the integer 1.
    case ValueType::doubleValue: return QString::number(*asDouble(), 'g', 17) + QStringLiteral("d");
    case ValueType::timestamp: return QStringLiteral("@%1us").arg(asTimestamp()->micros);
    case ValueType::string: return QLatin1Char('"') + *asString() + QLatin1Char('"');
    case ValueType::bytes: return QStringLiteral("b'") + QString::fromLatin1(asBytes()->toHex()) + QLatin1Char('\'');
    case ValueType::array: {
        QStringList parts;
        for (const auto& v : *asArray())
            parts << v.toDebugString();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case ValueType::map: {
        QStringList parts;
        for (const auto& [k, v] : *asMap())
            parts << k + QStringLiteral(": ") + v.toDebugString();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case ValueType::sentinel: {
        // Indexed by Sentinel::Kind, so the names must stay in the order of that enum.
        static const char* names[] = {"increment", "arrayUnion", "arrayRemove", "serverTimestamp", "deleteField"};
        const auto& s = *asSentinel();
        // Both arguments go into one arg call, so a percent sequence inside the operands is not
        // taken for a placeholder. An increment by 5 shows as <increment[5]>.
        return QStringLiteral("<%1%2>").arg(QLatin1String(names[int(s.kind)]),
                                            s.operands ? Value(*s.operands).toDebugString() : QString());
    }
    }
    return {};
}

Value FieldValue::incrementValue(Value by)
{
    // The single operand is wrapped in an array so that all kinds carry operands in the same form.
    return Sentinel{Sentinel::Kind::increment, std::make_shared<const Array>(Array{std::move(by)})};
}

Value FieldValue::arrayUnion(Array elements)
{
    return Sentinel{Sentinel::Kind::arrayUnion, std::make_shared<const Array>(std::move(elements))};
}

Value FieldValue::arrayRemove(Array elements)
{
    return Sentinel{Sentinel::Kind::arrayRemove, std::make_shared<const Array>(std::move(elements))};
}

Value FieldValue::serverTimestamp()
{
    return Sentinel{Sentinel::Kind::serverTimestamp, nullptr};
}

Value FieldValue::deleteField()
{
    return Sentinel{Sentinel::Kind::deleteField, nullptr};
}

void PrintTo(const Value& value, std::ostream* os)
{
    *os << value.toDebugString().toStdString();
}

// Wraps a copy of the map in a Value to reuse its rendering.
void PrintTo(const Map& map, std::ostream* os)
{
    *os << Value(map).toDebugString().toStdString();
}

} // namespace mk::docdb
