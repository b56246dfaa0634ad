/*
 * Reads typed values out of document maps and writes them back. A read by key finds the value with
 * field and passes it to the reader of one value, which takes nullptr for an absent key, so
 * absence and a wrong type give the same empty answer. Each put wraps its value in a docdb::Value
 * and stores it through set. The readers of maps lend pointers into the document, while the other
 * typed readers return copies.
 */
#include "models/DocumentCodec.h"

namespace mk::doc {

namespace {

void set(DocumentData& data, const char* key, docdb::Value value)
{
    // Replaces a value already under the key, so the last put wins; a plain insert would keep the
    // old one.
    data.insert_or_assign(QString::fromLatin1(key), std::move(value));
}

} // namespace

const docdb::Value* field(const DocumentData& data, const char* key)
{
    return data.value(QLatin1StringView(key));
}

bool isEmpty(const DocumentData& data)
{
    return data.empty();
}

std::optional<QString> string(const docdb::Value* value)
{
    // asString lends a pointer; the text is copied out so that the result can outlive the
    // document.
    const QString* s = value ? value->asString() : nullptr;
    return s ? std::optional(*s) : std::nullopt;
}

std::optional<bool> boolean(const docdb::Value* value)
{
    return value ? value->asBool() : std::nullopt;
}

std::optional<qint64> integer(const docdb::Value* value)
{
    return value ? value->asInt() : std::nullopt;
}

std::optional<Timestamp> timestamp(const docdb::Value* value)
{
    return value ? value->asTimestamp() : std::nullopt;
}

// The pointer leads into the document, so it must not be used once the document is gone or this
// value is replaced.
const DocumentData* map(const docdb::Value* value)
{
    return value ? value->asMap() : nullptr;
}

std::optional<QStringList> stringList(const docdb::Value* value)
{
    const docdb::Array* array = value ? value->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(array->size()));
    for (const docdb::Value& element : *array) {
        const QString* s = element.asString();
        // One element of another type refuses the whole list rather than being dropped: ["a", 3]
        // gives nothing, while an empty array gives an empty list.
        if (!s)
            return std::nullopt;
        list.append(*s);
    }
    return list;
}

std::optional<QList<qint64>> integerList(const docdb::Value* value)
{
    const docdb::Array* array = value ? value->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QList<qint64> list;
    list.reserve(qsizetype(array->size()));
    for (const docdb::Value& element : *array) {
        const auto i = element.asInt();
        if (!i)
            return std::nullopt;
        list.append(*i);
    }
    return list;
}

std::optional<QMap<QString, QString>> stringMap(const docdb::Value* value)
{
    const DocumentData* nested = map(value);
    if (!nested)
        return std::nullopt;
    QMap<QString, QString> result;
    for (const auto& [k, v] : *nested) {
        // As with the lists, one value that is no string refuses the whole map.
        const QString* s = v.asString();
        if (!s)
            return std::nullopt;
        result.insert(k, *s);
    }
    return result;
}

// The pointers stay good only while the document keeps this array unchanged. recordList builds on
// this, so an element that is no map refuses the array, whereas a map that is no record is only
// left out.
std::optional<QList<const DocumentData*>> mapList(const docdb::Value* value)
{
    const docdb::Array* array = value ? value->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QList<const DocumentData*> maps;
    maps.reserve(qsizetype(array->size()));
    for (const docdb::Value& element : *array) {
        const DocumentData* m = element.asMap();
        if (!m)
            return std::nullopt;
        maps.append(m);
    }
    return maps;
}

std::optional<QString> string(const DocumentData& data, const char* key)
{
    return string(field(data, key));
}

std::optional<bool> boolean(const DocumentData& data, const char* key)
{
    return boolean(field(data, key));
}

std::optional<qint64> integer(const DocumentData& data, const char* key)
{
    return integer(field(data, key));
}

std::optional<Timestamp> timestamp(const DocumentData& data, const char* key)
{
    return timestamp(field(data, key));
}

const DocumentData* map(const DocumentData& data, const char* key)
{
    return map(field(data, key));
}

std::optional<QStringList> stringList(const DocumentData& data, const char* key)
{
    return stringList(field(data, key));
}

std::optional<QList<qint64>> integerList(const DocumentData& data, const char* key)
{
    return integerList(field(data, key));
}

std::optional<QMap<QString, QString>> stringMap(const DocumentData& data, const char* key)
{
    return stringMap(field(data, key));
}

std::optional<QList<const DocumentData*>> mapList(const DocumentData& data, const char* key)
{
    return mapList(field(data, key));
}

// The enumeration and optional templates in the header end in these overloads: an enumeration is
// stored as its raw string, and an absent optional makes no call.
void put(DocumentData& data, const char* key, const QString& value)
{
    set(data, key, docdb::Value(value));
}

void put(DocumentData& data, const char* key, bool value)
{
    set(data, key, docdb::Value(value));
}

void put(DocumentData& data, const char* key, qint64 value)
{
    set(data, key, docdb::Value(value));
}

void put(DocumentData& data, const char* key, Timestamp value)
{
    set(data, key, docdb::Value(value));
}

void put(DocumentData& data, const char* key, const QStringList& value)
{
    // An empty list is still written, as an empty array, so it reads back as an empty list and not
    // as absent.
    docdb::Array array;
    array.reserve(std::size_t(value.size()));
    for (const QString& s : value)
        array.emplace_back(s);
    set(data, key, docdb::Value(std::move(array)));
}

void put(DocumentData& data, const char* key, const QList<qint64>& value)
{
    docdb::Array array;
    array.reserve(std::size_t(value.size()));
    for (qint64 i : value)
        array.emplace_back(i);
    set(data, key, docdb::Value(std::move(array)));
}

void put(DocumentData& data, const char* key, const QMap<QString, QString>& value)
{
    DocumentData nested;
    for (auto it = value.begin(); it != value.end(); ++it)
        nested.insert_or_assign(it.key(), docdb::Value(it.value()));
    set(data, key, docdb::Value(std::move(nested)));
}

// Taken by value and moved on, so a caller that moves its map in avoids a deep copy.
void put(DocumentData& data, const char* key, DocumentData value)
{
    set(data, key, docdb::Value(std::move(value)));
}

} // namespace mk::doc
