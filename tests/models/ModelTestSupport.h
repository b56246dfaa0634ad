/*
 * Gives the model tests readable failure output and short builders for timestamps, document maps
 * and key sets. The PrintTo overloads sit in namespace mk because GoogleTest finds them by
 * argument-dependent lookup in the namespace of the printed type. The helpers in mk::test return
 * new values and share no state.
 */
#pragma once

#include "cloud/docdb/Value.h"
#include "models/JsonCodec.h"
#include "platform/Timestamp.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <ostream>
#include <set>
#include <string>

namespace mk {

inline void PrintTo(const Timestamp& t, std::ostream* os)
{
    *os << t.micros << "us";
}

// The constraint limits this template to types with a toJson() member; other types in mk keep
// GoogleTest's own printing.
template <typename T>
requires requires(const T& t)
{
    t.toJson();
}
void PrintTo(const T& record, std::ostream* os)
{
    *os << record.toJson().dump();
}

namespace test {

using docdb::Array;
using docdb::Map;
using docdb::Value;

// A wall-clock time in a named zone, independent of the process default.
inline Timestamp at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, const char* zone = "America/New_York")
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(QByteArray(zone))));
}

inline std::set<QString> keysOf(const Map& map)
{
    std::set<QString> keys;
    for (const auto& [key, value] : map)
        keys.insert(key);
    return keys;
}

inline std::set<QString> keysOf(const nlohmann::json& json)
{
    std::set<QString> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.insert(QString::fromStdString(it.key()));
    return keys;
}

inline std::set<QString> keys(std::initializer_list<const char*> names)
{
    std::set<QString> result;
    for (const char* name : names)
        result.insert(QString::fromLatin1(name));
    return result;
}

// `map` with `key` replaced by `value`, or removed when `value` is absent.
inline Map with(Map map, const char* key, std::optional<Value> value)
{
    // The map is taken by value, so a shared base stays unchanged. A Value that holds null counts
    // as present and is stored; only an absent optional removes the key.
    if (value)
        map.insert_or_assign(QString::fromLatin1(key), *value);
    else
        map.erase(QString::fromLatin1(key));
    return map;
}

} // namespace test
} // namespace mk
