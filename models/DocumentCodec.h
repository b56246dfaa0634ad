#pragma once

#include "cloud/docdb/Value.h"
#include "models/RawEnum.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

// The document form every stored record reads from and writes to.
using DocumentData = docdb::DocumentData;

// Type-strict access to document fields: a value of another type reads
// exactly as a missing key, and nothing is converted (no number from a
// string, no date from a number).
namespace doc {

bool isEmpty(const DocumentData& data);

std::optional<QString> string(const DocumentData& data, const char* key);
std::optional<bool> boolean(const DocumentData& data, const char* key);
std::optional<qint64> integer(const DocumentData& data, const char* key);
std::optional<Timestamp> timestamp(const DocumentData& data, const char* key);
// Nested map, or nullptr.
const DocumentData* map(const DocumentData& data, const char* key);
// An array whose elements all have the type; anything else is absent.
std::optional<QStringList> stringList(const DocumentData& data, const char* key);
std::optional<QList<qint64>> integerList(const DocumentData& data, const char* key);
// A map whose values are all strings.
std::optional<QMap<QString, QString>> stringMap(const DocumentData& data, const char* key);
// An array whose elements are all maps, or nothing.
std::optional<QList<const DocumentData*>> mapList(const DocumentData& data, const char* key);

// A string that is one of the enumeration's raw strings.
template <typename E>
std::optional<E> enumeration(const DocumentData& data, const char* key)
{
    const auto raw = string(data, key);
    return raw ? fromRawValue<E>(*raw) : std::nullopt;
}

// An array of maps, each read with `T::from(map, extra...)`; the maps that
// are no record are left out and the others keep their order. A present
// array always gives a list.
template <typename T, typename... Extra>
std::optional<QList<T>> recordList(const DocumentData& data, const char* key, const Extra&... extra)
{
    const auto maps = mapList(data, key);
    if (!maps)
        return std::nullopt;
    QList<T> records;
    records.reserve(maps->size());
    for (const DocumentData* element : *maps) {
        if (auto record = T::from(*element, extra...))
            records.append(std::move(*record));
    }
    return records;
}

void put(DocumentData& data, const char* key, const QString& value);
void put(DocumentData& data, const char* key, bool value);
void put(DocumentData& data, const char* key, qint64 value);
void put(DocumentData& data, const char* key, Timestamp value);
void put(DocumentData& data, const char* key, const QStringList& value);
void put(DocumentData& data, const char* key, const QList<qint64>& value);
void put(DocumentData& data, const char* key, const QMap<QString, QString>& value);
void put(DocumentData& data, const char* key, DocumentData value);
// A literal would otherwise pick the bool overload.
void put(DocumentData& data, const char* key, const char* value) = delete;

template <typename E>
    requires requires { RawEnum<E>::cases; }
void put(DocumentData& data, const char* key, E value)
{
    put(data, key, rawValue(value));
}

// An absent value leaves the key out; a document never holds a null.
template <typename T>
void put(DocumentData& data, const char* key, const std::optional<T>& value)
{
    if (value)
        put(data, key, *value);
}

// An array of the records' own document maps, in list order.
template <typename T>
void putRecords(DocumentData& data, const char* key, const QList<T>& records)
{
    docdb::Array array;
    array.reserve(records.size());
    for (const T& record : records)
        array.emplace_back(record.toFirestoreData());
    data.insert_or_assign(QString::fromLatin1(key), docdb::Value(std::move(array)));
}

} // namespace doc
} // namespace mk
