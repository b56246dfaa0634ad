#pragma once

#include "models/RawEnum.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

// The JSON form of the records: keys equal to the field names, every field
// that is not optional required on decoding, no defaults and no conversions.
// Dates are integer microseconds since the Unix epoch, so a round trip keeps
// the full stored precision.
namespace mk::jsoncodec {

using Json = nlohmann::json;

class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* key, const char* expected);

// Decoding of one value; each throws DecodingError on a value of another type.
void decodeValue(const Json& j, const char* key, QString& out);
void decodeValue(const Json& j, const char* key, bool& out);
void decodeValue(const Json& j, const char* key, qint64& out);
void decodeValue(const Json& j, const char* key, Timestamp& out);
void decodeValue(const Json& j, const char* key, QMap<QString, QString>& out);

template <typename E>
requires requires
{
    RawEnum<E>::cases;
}
void decodeValue(const Json& j, const char* key, E& out)
{
    if (!j.is_string())
        fail(key, "a string");
    const auto value = fromRawValue<E>(QString::fromStdString(j.get_ref<const std::string&>()));
    if (!value)
        fail(key, "a known raw value");
    out = *value;
}

template <typename T>
requires requires(const Json& j)
{
    T::fromJson(j);
}
void decodeValue(const Json& j, const char* key, T& out)
{
    if (!j.is_object())
        fail(key, "an object");
    out = T::fromJson(j);
}

template <typename T>
void decodeValue(const Json& j, const char* key, QList<T>& out)
{
    if (!j.is_array())
        fail(key, "an array");
    out.clear();
    out.reserve(qsizetype(j.size()));
    for (const Json& element : j) {
        T value{};
        decodeValue(element, key, value);
        out.append(std::move(value));
    }
}

// The object every record decodes from; anything else is a decoding error.
void requireObject(const Json& j);

template <typename T>
T required(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(std::string("missing key '") + key + "'");
    T value{};
    decodeValue(*it, key, value);
    return value;
}

// A missing key or null is absent; a present value must have the type.
template <typename T>
std::optional<T> optional(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    T value{};
    decodeValue(*it, key, value);
    return value;
}

Json encodeValue(const QString& value);
Json encodeValue(bool value);
Json encodeValue(qint64 value);
Json encodeValue(Timestamp value);
Json encodeValue(const QMap<QString, QString>& value);
// A literal would otherwise pick the bool overload.
Json encodeValue(const char* value) = delete;

template <typename E>
requires requires
{
    RawEnum<E>::cases;
}
Json encodeValue(E value)
{
    return rawValue(value).toStdString();
}

template <typename T>
requires requires(const T& t)
{
    t.toJson();
}
Json encodeValue(const T& value)
{
    return value.toJson();
}

template <typename T>
Json encodeValue(const QList<T>& values)
{
    Json array = Json::array();
    for (const T& value : values)
        array.push_back(encodeValue(value));
    return array;
}

template <typename T>
void put(Json& object, const char* key, const T& value)
{
    object[key] = encodeValue(value);
}

template <typename T>
void put(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = encodeValue(*value);
}

} // namespace mk::jsoncodec
