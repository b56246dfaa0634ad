#pragma once

// One description of a record's fields drives both of its stored forms: the
// document form (DocumentCodec's type-strict readers and writers) and the
// JSON form (JsonCodec's strict decoding). A record lists each field once,
// with its key, its member and how the document form treats it; the JSON
// form needs nothing more, since a field is required there exactly when its
// member is not optional.
#include "models/DocumentCodec.h"
#include "models/JsonCodec.h"
#include "platform/Clock.h"

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace mk::fields {

// How the document form treats a field.
enum Flag : unsigned {
    none = 0,
    // Without it there is no record.
    required = 1u << 0,
    // Written only when present and not empty.
    omitEmpty = 1u << 1,
    // Written only when true.
    omitFalse = 1u << 2,
    // Read from documents but never written to them.
    readOnly = 1u << 3,
    // Neither read from nor written to documents: the JSON form only.
    jsonOnly = 1u << 4,
    // A missing time reads as the clock's now; the clock is read at most
    // once per record.
    nowWhenMissing = 1u << 5,
    // A missing string reads as the document's own id, where one is given.
    orDocumentId = 1u << 6,
};

// No fallback: a missing non-optional value reads as the member's default.
struct NoFallback {};

template <typename R, typename M, typename Fallback = NoFallback>
struct Field {
    using Record = R;
    using Member = M;
    const char* key;
    M R::*member;
    unsigned flags = none;
    // For a missing document value: `fallback(document)` gives the value.
    Fallback fallback{};
};

template <typename R, typename M>
constexpr Field<R, M> field(const char* key, M R::*member, unsigned flags = none)
{
    return {key, member, flags, {}};
}

template <typename R, typename M, typename Fallback>
constexpr Field<R, M, Fallback> field(const char* key, M R::*member, unsigned flags, Fallback fallback)
{
    return {key, member, flags, fallback};
}

template <typename R, typename... F>
struct Table {
    using Record = R;
    static constexpr std::size_t size = sizeof...(F);
    std::tuple<F...> fields;
};

// The fields in the order the JSON form decodes them (the first missing key
// is the one a decoding error names).
template <typename R, typename... F>
constexpr Table<R, F...> table(F... f)
{
    return {std::tuple<F...>{f...}};
}

namespace detail {

template <typename T>
struct IsOptional : std::false_type {
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Value = T;
};

template <typename T>
struct IsList : std::false_type {
};
template <typename T>
struct IsList<QList<T>> : std::true_type {
    using Value = T;
};

template <typename T>
concept RecordList = IsList<T>::value && requires(const T& list)
{
    list.front().toFirestoreData();
};

template <typename T>
concept Enumeration = requires
{
    RawEnum<T>::cases;
};

template <typename T>
concept DocumentRecord = requires(const T& t)
{
    t.toFirestoreData();
};

// A nested record read from a map value, in whichever way the record reads.
template <typename T>
std::optional<T> nested(const docdb::Value* value, const Clock& clock)
{
    if constexpr (requires(const DocumentData* d) {
                      {
                          T::from(d)
                          } -> std::same_as<std::optional<T>>;
                  }) {
        return T::from(doc::map(value));
    } else {
        const DocumentData* map = doc::map(value);
        if (!map)
            return std::nullopt;
        if constexpr (requires(const DocumentData& d) { T::from(d, clock); })
            return T::from(*map, clock);
        else
            return T::from(*map);
    }
}

template <typename T>
std::optional<T> read(const docdb::Value* value, const Clock& clock)
{
    if constexpr (std::is_same_v<T, QString>)
        return doc::string(value);
    else if constexpr (std::is_same_v<T, bool>)
        return doc::boolean(value);
    else if constexpr (std::is_same_v<T, qint64>)
        return doc::integer(value);
    else if constexpr (std::is_same_v<T, Timestamp>)
        return doc::timestamp(value);
    else if constexpr (std::is_same_v<T, QStringList>)
        return doc::stringList(value);
    else if constexpr (std::is_same_v<T, QList<qint64>>)
        return doc::integerList(value);
    else if constexpr (std::is_same_v<T, QMap<QString, QString>>)
        return doc::stringMap(value);
    else if constexpr (Enumeration<T>)
        return doc::enumeration<T>(value);
    else if constexpr (IsList<T>::value) {
        using Element = typename IsList<T>::Value;
        if constexpr (requires(const DocumentData& d) { Element::from(d, clock); })
            return doc::recordList<Element>(value, clock);
        else
            return doc::recordList<Element>(value);
    } else
        return nested<T>(value, clock);
}

template <typename T>
void write(DocumentData& data, const char* key, const T& value)
{
    if constexpr (RecordList<T>)
        doc::putRecords(data, key, value);
    else if constexpr (DocumentRecord<T>)
        doc::put(data, key, value.toFirestoreData());
    else
        doc::put(data, key, value);
}

template <typename Tuple, std::size_t... I>
consteval auto keyTable(const Tuple& fields, std::index_sequence<I...>)
{
    return doc::KeyTable(std::get<I>(fields).key...);
}

// What one decoding shares between its fields.
struct Reading {
    const DocumentData& data;
    const Clock& clock;
    const std::optional<QString>* documentId;
    std::optional<Timestamp> now;

    Timestamp clockNow()
    {
        if (!now)
            now = clock.now();
        return *now;
    }
};

template <const auto& T, std::size_t I, typename R>
bool readField(R& record, const docdb::Value* value, Reading& reading)
{
    constexpr const auto& F = std::get<I>(T.fields);
    using M = typename std::remove_cvref_t<decltype(F)>::Member;
    using Fallback = decltype(F.fallback);
    constexpr bool hasFallback = !std::is_same_v<Fallback, NoFallback>;
    if constexpr (F.flags & jsonOnly) {
        return true;
    } else if constexpr (IsOptional<M>::value) {
        auto v = read<typename IsOptional<M>::Value>(value, reading.clock);
        if constexpr (hasFallback) {
            if (!v)
                v = F.fallback(reading.data);
        }
        record.*(F.member) = std::move(v);
        return true;
    } else {
        auto v = read<M>(value, reading.clock);
        if constexpr ((F.flags & orDocumentId) != 0) {
            if (!v && reading.documentId)
                v = *reading.documentId;
        }
        if (v) {
            record.*(F.member) = std::move(*v);
            return true;
        }
        if constexpr ((F.flags & required) != 0)
            return false;
        else if constexpr ((F.flags & nowWhenMissing) != 0)
            record.*(F.member) = reading.clockNow();
        else if constexpr (hasFallback)
            record.*(F.member) = F.fallback(reading.data);
        else
            record.*(F.member) = M{};
        return true;
    }
}

template <const auto& T, std::size_t I, typename R>
void writeField(DocumentData& data, const R& record)
{
    constexpr const auto& F = std::get<I>(T.fields);
    using M = typename std::remove_cvref_t<decltype(F)>::Member;
    if constexpr ((F.flags & (jsonOnly | readOnly)) != 0) {
        return;
    } else {
        const M& value = record.*(F.member);
        if constexpr (IsOptional<M>::value) {
            if (!value)
                return;
            if constexpr ((F.flags & omitEmpty) != 0) {
                if (value->isEmpty())
                    return;
            }
            write(data, F.key, *value);
        } else {
            if constexpr ((F.flags & omitFalse) != 0) {
                if (!value)
                    return;
            }
            if constexpr ((F.flags & omitEmpty) != 0) {
                if (value.isEmpty())
                    return;
            }
            write(data, F.key, value);
        }
    }
}

template <const auto& T, std::size_t I, typename R>
void decodeJsonField(const jsoncodec::Json& json, R& record)
{
    constexpr const auto& F = std::get<I>(T.fields);
    using M = typename std::remove_cvref_t<decltype(F)>::Member;
    if constexpr (IsOptional<M>::value)
        record.*(F.member) = jsoncodec::optional<typename IsOptional<M>::Value>(json, F.key);
    else
        record.*(F.member) = jsoncodec::required<M>(json, F.key);
}

} // namespace detail

// The record a document holds, or none when a required field is missing or
// of another type. The document's keys are found in one ordered walk.
template <const auto& T>
auto fromDocument(const DocumentData& data, const Clock& clock, const std::optional<QString>* documentId = nullptr)
    -> std::optional<typename std::remove_cvref_t<decltype(T)>::Record>
{
    using R = typename std::remove_cvref_t<decltype(T)>::Record;
    constexpr std::size_t N = std::remove_cvref_t<decltype(T)>::size;
    static constexpr auto keys = detail::keyTable(T.fields, std::make_index_sequence<N>{});
    const doc::Fields found(data, keys);
    detail::Reading reading{data, clock, documentId, std::nullopt};
    R record{};
    const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        return (detail::readField<T, I>(record, found[keys.indexOf(std::get<I>(T.fields).key)], reading) && ...);
    }
    (std::make_index_sequence<N>{});
    if (!complete)
        return std::nullopt;
    return record;
}

template <const auto& T, typename R>
DocumentData toDocument(const R& record)
{
    DocumentData data;
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (detail::writeField<T, I>(data, record), ...);
    }
    (std::make_index_sequence<std::remove_cvref_t<decltype(T)>::size>{});
    return data;
}

template <const auto& T, typename R>
jsoncodec::Json toJson(const R& record)
{
    jsoncodec::Json json = jsoncodec::Json::object();
    std::apply([&](const auto&... f) { (jsoncodec::put(json, f.key, record.*(f.member)), ...); }, T.fields);
    return json;
}

template <const auto& T>
auto fromJson(const jsoncodec::Json& json) -> typename std::remove_cvref_t<decltype(T)>::Record
{
    using R = typename std::remove_cvref_t<decltype(T)>::Record;
    jsoncodec::requireObject(json);
    R record{};
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (detail::decodeJsonField<T, I>(json, record), ...);
    }
    (std::make_index_sequence<std::remove_cvref_t<decltype(T)>::size>{});
    return record;
}

} // namespace mk::fields
