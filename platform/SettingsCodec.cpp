/*
 * Turns the settings map into JSON text and back. The text holds a format number and an object
 * that gives each setting key a pair of type name and value. Entries pass one at a time through
 * encodeValue and decodeValue, which have to agree on the type names. Reading is all or nothing: a
 * wrong format number or a single bad entry yields no map at all.
 */
#include "platform/SettingsCodec.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace mk::SettingsCodec {

namespace {

using json = nlohmann::json;

// Written into each encoded store and required back by decode, so changing it makes existing files
// undecodable unless decode also accepts the old number.
constexpr int kFormat = 1;

std::string utf8(const QString& s)
{
    return s.toStdString();
}

QString fromUtf8(const json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// JSON has no spelling for NaN or the infinities, so those travel as text.
json encodeDouble(double d)
{
    // Left as a number, a non-finite value would be dumped as null, which decodeDouble refuses,
    // and that one entry would fail the whole file.
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    return d;
}

std::optional<double> decodeDouble(const json& j)
{
    // Integers pass too, so a hand-written 2 reads as 2.0; the "int" type is stricter and refuses
    // 2.0.
    if (j.is_number())
        return j.get<double>();
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

json encodeValue(const SettingValue& v)
{
    using T = SettingValue::Type;
    switch (v.type()) {
    case T::Bool: return {{"type", "bool"}, {"value", *v.toBool()}};
    case T::Int: return {{"type", "int"}, {"value", *v.toInt()}};
    case T::Double: return {{"type", "double"}, {"value", encodeDouble(*v.toDouble())}};
    case T::String: return {{"type", "string"}, {"value", utf8(*v.toString())}};
    case T::StringList: {
        json list = json::array();
        const QStringList strings = *v.toStringList();
        for (const QString& s : strings)
            list.push_back(utf8(s));
        return {{"type", "stringList"}, {"value", std::move(list)}};
    }
    // Raw bytes need not be valid UTF-8, which a JSON string must be, so they travel as Base64.
    case T::Data: return {{"type", "data"}, {"value", v.toData()->toBase64().toStdString()}};
    }
    return {};
}

std::optional<SettingValue> decodeValue(const json& entry)
{
    // An entry with an extra member is refused, because the next save would write it back without
    // that member.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("type") || !entry.contains("value"))
        return std::nullopt;
    const json& type = entry["type"];
    const json& value = entry["value"];
    if (!type.is_string())
        return std::nullopt;
    const auto& t = type.get_ref<const std::string&>();

    if (t == "bool" && value.is_boolean())
        return SettingValue(value.get<bool>());
    if (t == "int") {
        // The parser stores non-negative integers as unsigned, so 5 comes through here and -5
        // through the signed branch below. The range test must precede the cast:
        // 9223372036854775808 fits 64 unsigned bits but not a qint64.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return SettingValue(qint64(u));
        }
        if (value.is_number_integer())
            return SettingValue(value.get<qint64>());
        return std::nullopt;
    }
    if (t == "double") {
        if (auto d = decodeDouble(value))
            return SettingValue(*d);
        return std::nullopt;
    }
    if (t == "string" && value.is_string())
        return SettingValue(fromUtf8(value));
    if (t == "stringList" && value.is_array()) {
        QStringList list;
        for (const json& item : value) {
            if (!item.is_string())
                return std::nullopt;
            list.append(fromUtf8(item));
        }
        return SettingValue(list);
    }
    if (t == "data" && value.is_string()) {
        // Without the abort flag Qt skips characters outside the Base64 alphabet, and damaged text
        // would decode to different bytes unnoticed.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return SettingValue(decoded.decoded);
    }
    return std::nullopt;
}

} // namespace

QByteArray encode(const SettingsMap& values)
{
    json entries = json::object();
    for (const auto& [key, value] : values)
        entries[utf8(key)] = encodeValue(value);
    const json root = {{"format", kFormat}, {"values", std::move(entries)}};
    // Qt never hands us invalid UTF-8, but a lone surrogate in a QString could
    // still surface as a bad sequence; replacing it beats failing the save.
    return QByteArray::fromStdString(root.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

std::optional<SettingsMap> decode(const QByteArray& bytes)
{
    // The last two arguments mean no callback and no exceptions: malformed or empty input gives a
    // discarded value instead of a throw.
    const json root = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto format = root.find("format");
    const auto values = root.find("values");
    if (format == root.end() || !format->is_number_integer() || format->get<int>() != kFormat)
        return std::nullopt;
    if (values == root.end() || !values->is_object())
        return std::nullopt;

    SettingsMap out;
    for (const auto& [key, entry] : values->items()) {
        auto value = decodeValue(entry);
        if (!value)
            return std::nullopt;
        out.insert_or_assign(QString::fromStdString(key), std::move(*value));
    }
    return out;
}

} // namespace mk::SettingsCodec
