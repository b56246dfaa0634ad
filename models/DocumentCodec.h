#pragma once

#include "cloud/docdb/Value.h"
#include "models/RawEnum.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mk {

// The document form every stored record reads from and writes to.
using DocumentData = docdb::DocumentData;

// Type-strict access to document fields: a value of another type reads
// exactly as a missing key, and nothing is converted (no number from a
// string, no date from a number).
namespace doc {

bool isEmpty(const DocumentData& data);

// The keys a record reads, fixed at compile time. A decoder of many fields
// finds them all in one ordered walk over the document (see Fields) instead
// of one tree search per key; `indexOf` names a key's slot and refuses, at
// compile time, a key that is not in the table.
template <std::size_t N>
class KeyTable {
public:
    template <typename... Keys>
    consteval explicit KeyTable(const Keys&... keys) : m_keys{std::string_view(keys)...}
    {
        std::sort(m_keys.begin(), m_keys.end());
        if (std::adjacent_find(m_keys.begin(), m_keys.end()) != m_keys.end())
            throw "a key is listed twice";
        for (std::string_view key : m_keys)
            for (char c : key)
                if (static_cast<unsigned char>(c) >= 0x80)
                    throw "keys are ASCII";
    }

    consteval std::size_t indexOf(std::string_view key) const
    {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        if (it == m_keys.end() || *it != key)
            throw "not a key of the table";
        return std::size_t(it - m_keys.begin());
    }

    // Ascending in the order documents keep their keys.
    constexpr const std::array<std::string_view, N>& keys() const { return m_keys; }

private:
    std::array<std::string_view, N> m_keys;
};

template <typename... Keys>
KeyTable(const Keys&...) -> KeyTable<sizeof...(Keys)>;

// How a document key sorts against an ASCII key: <0, 0 or >0, in the
// UTF-16 code-unit order of the document's own map.
inline int compareKey(QStringView documentKey, std::string_view key)
{
    const qsizetype n = std::min(documentKey.size(), qsizetype(key.size()));
    const char16_t* a = documentKey.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(a[i]) - int(static_cast<unsigned char>(key[std::size_t(i)]));
        if (d != 0)
            return d;
    }
    return documentKey.size() < qsizetype(key.size()) ? -1 : (documentKey.size() > qsizetype(key.size()) ? 1 : 0);
}

// The values of a table's keys in one document; a slot is nullptr when the
// key is absent. Both the document and the table are sorted, so one merge
// pass finds every key.
template <std::size_t N>
class Fields {
public:
    Fields(const DocumentData& data, const KeyTable<N>& table)
    {
        const auto& keys = table.keys();
        std::size_t k = 0;
        for (auto it = data.begin(); it != data.end() && k < N;) {
            const int c = compareKey(it->first, keys[k]);
            if (c == 0)
                m_values[k++] = &(it++)->second;
            else if (c < 0)
                ++it;
            else
                ++k;
        }
    }

    const docdb::Value* operator[](std::size_t index) const { return m_values[index]; }

private:
    std::array<const docdb::Value*, N> m_values{};
};

// Readers of one value, or nullptr for an absent one, with the same rules as
// the readers by key below.
std::optional<QString> string(const docdb::Value* value);
std::optional<bool> boolean(const docdb::Value* value);
std::optional<qint64> integer(const docdb::Value* value);
std::optional<Timestamp> timestamp(const docdb::Value* value);
const DocumentData* map(const docdb::Value* value);
std::optional<QStringList> stringList(const docdb::Value* value);
std::optional<QList<qint64>> integerList(const docdb::Value* value);
std::optional<QMap<QString, QString>> stringMap(const docdb::Value* value);
std::optional<QList<const DocumentData*>> mapList(const docdb::Value* value);

template <typename E>
std::optional<E> enumeration(const docdb::Value* value)
{
    const QString* raw = value ? value->asString() : nullptr;
    return raw ? fromRawValue<E>(*raw) : std::nullopt;
}

template <typename T, typename... Extra>
std::optional<QList<T>> recordList(const docdb::Value* value, const Extra&... extra)
{
    const auto maps = mapList(value);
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
// The value under the key, or nullptr.
const docdb::Value* field(const DocumentData& data, const char* key);

template <typename E>
std::optional<E> enumeration(const DocumentData& data, const char* key)
{
    return enumeration<E>(field(data, key));
}

// An array of maps, each read with `T::from(map, extra...)`; the maps that
// are no record are left out and the others keep their order. A present
// array always gives a list.
template <typename T, typename... Extra>
std::optional<QList<T>> recordList(const DocumentData& data, const char* key, const Extra&... extra)
{
    return recordList<T>(field(data, key), extra...);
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
requires requires
{
    RawEnum<E>::cases;
}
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
