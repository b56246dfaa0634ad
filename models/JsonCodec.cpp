/*
 * Checks and converts single values between JSON and the types of record fields; the templates in
 * the header pick an overload by the member's type. Decoders test the JSON type before reading and
 * report a mismatch through `fail`, which throws, so nothing after it runs. Encoders do no
 * checking.
 */
#include "models/JsonCodec.h"

#include <limits>

namespace mk::jsoncodec {

void fail(const char* key, const char* expected)
{
    throw DecodingError(std::string("key '") + key + "': expected " + expected);
}

void requireObject(const Json& j)
{
    if (!j.is_object())
        throw DecodingError("expected an object");
}

void decodeValue(const Json& j, const char* key, QString& out)
{
    if (!j.is_string())
        fail(key, "a string");
    out = QString::fromStdString(j.get_ref<const std::string&>());
}

void decodeValue(const Json& j, const char* key, bool& out)
{
    if (!j.is_boolean())
        fail(key, "a boolean");
    out = j.get<bool>();
}

void decodeValue(const Json& j, const char* key, qint64& out)
{
    // Tested first because the library's is_number_integer also accepts unsigned numbers, and
    // reading 9223372036854775808 as signed would turn it negative.
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(key, "a 64-bit signed integer");
        out = qint64(value);
        return;
    }
    // A number stored as floating point, even 1.0, is refused here.
    if (!j.is_number_integer())
        fail(key, "an integer");
    out = j.get<std::int64_t>();
}

void decodeValue(const Json& j, const char* key, Timestamp& out)
{
    qint64 micros = 0;
    decodeValue(j, key, micros);
    out = Timestamp::fromMicros(micros);
}

void decodeValue(const Json& j, const char* key, QMap<QString, QString>& out)
{
    if (!j.is_object())
        fail(key, "an object of strings");
    out.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
        QString value;
        // An error in an entry names the map's key, not the entry's own.
        decodeValue(it.value(), key, value);
        out.insert(QString::fromStdString(it.key()), value);
    }
}

Json encodeValue(const QString& value)
{
    return value.toStdString();
}

Json encodeValue(bool value)
{
    return value;
}

Json encodeValue(qint64 value)
{
    return std::int64_t(value);
}

Json encodeValue(Timestamp value)
{
    return std::int64_t(value.micros);
}

Json encodeValue(const QMap<QString, QString>& value)
{
    Json object = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

} // namespace mk::jsoncodec
