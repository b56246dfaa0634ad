#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace mk {

// A value that does not have the shape its record needs. Its text names the
// part and never the value itself, except for a bad date, which says which
// text it could not read (dates are not secrets).
class JsonDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one JSON coder of the account client. Dates travel as RFC 3339 text:
// written with milliseconds and "Z", read with or without a fraction and
// with "Z" or a numeric offset. Nothing else is accepted as a date.
class CorvaneJSON final {
public:
    CorvaneJSON() = delete;

    // Parses a whole document; JsonDecodingError when it is not JSON.
    static nlohmann::json parse(const QByteArray& bytes);
    // Compact text, keys in the order the record put them.
    static QByteArray serialize(const nlohmann::json& value);

    static nlohmann::json encodeDate(Timestamp t);
    // JsonDecodingError("Bad ISO 8601 date: <text>") for anything else.
    static Timestamp decodeDate(const nlohmann::json& value);

    // RFC 3339 date-time; nullopt when the text is not one. With
    // allowFraction false, a fractional second fails.
    static std::optional<Timestamp> parseDateTime(QStringView text, bool allowFraction = true);
    // "2026-03-01T09:30:00.250Z"
    static QString formatDateTime(Timestamp t);

    // Field readers for the records' decoders. A required key that is
    // missing or null, or a value of the wrong type, throws JsonDecodingError.
    static const nlohmann::json& object(const nlohmann::json& value, const char* what);
    static QString requiredString(const nlohmann::json& object, const char* key);
    static std::optional<QString> optionalString(const nlohmann::json& object, const char* key);
    static bool requiredBool(const nlohmann::json& object, const char* key);
    static std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);
    static std::optional<qint64> optionalInt64(const nlohmann::json& object, const char* key);
    static Timestamp requiredDate(const nlohmann::json& object, const char* key);
    static std::optional<Timestamp> optionalDate(const nlohmann::json& object, const char* key);

    static nlohmann::json string(const QString& text) { return text.toStdString(); }
};

} // namespace mk
