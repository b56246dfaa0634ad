/*
 * Converts token claims between the document value type and JSON, in both directions, by walking
 * the value tree recursively. AuthServer adds the registered claims to the JSON before signing,
 * and uses both directions when a session goes through its store. One value that cannot be carried
 * fails the whole conversion, so no partial claim set comes out. Only the way to JSON says what
 * was wrong.
 */
#include "cloud/auth/ClaimCodec.h"

#include <cmath>
#include <limits>

namespace mk::auth {

namespace {

using json = nlohmann::json;

// `problem` is written where a failure starts and passed down unchanged, so outer levels just
// return nullopt and the innermost reason survives.
std::optional<json> toJson(const docdb::Value& value, int depth, QString* problem)
{
    // The claims map itself is depth 0 and each claim's value depth 1; a value at exactly
    // maxClaimDepth still passes. This also bounds the recursion.
    if (depth > maxClaimDepth) {
        *problem = QStringLiteral("claims nest deeper than %1 levels").arg(maxClaimDepth);
        return std::nullopt;
    }
    switch (value.type()) {
    case docdb::ValueType::null: return json(nullptr);
    case docdb::ValueType::boolean: return json(*value.asBool());
    case docdb::ValueType::integer: return json(std::int64_t(*value.asInt()));
    case docdb::ValueType::doubleValue: {
        const double d = *value.asDouble();
        // JSON has no NaN or infinity, and the library would write them as null, silently changing
        // the claim.
        if (!std::isfinite(d)) {
            *problem = QStringLiteral("a claim holds a number JSON cannot carry");
            return std::nullopt;
        }
        return json(d);
    }
    case docdb::ValueType::string: return json(value.asString()->toStdString());
    case docdb::ValueType::array: {
        json out = json::array();
        for (const docdb::Value& element : *value.asArray()) {
            auto converted = toJson(element, depth + 1, problem);
            if (!converted)
                return std::nullopt;
            out.push_back(std::move(*converted));
        }
        return out;
    }
    case docdb::ValueType::map: {
        // Starts as an object, not a default null, so empty claims are stored as {} and
        // claimsFromJson accepts them again.
        json out = json::object();
        for (const auto& [key, element] : *value.asMap()) {
            auto converted = toJson(element, depth + 1, problem);
            if (!converted)
                return std::nullopt;
            out[key.toStdString()] = std::move(*converted);
        }
        return out;
    }
    case docdb::ValueType::timestamp:
    case docdb::ValueType::bytes:
    case docdb::ValueType::sentinel: break;
    }
    *problem = QStringLiteral("a claim holds a value of a type tokens cannot carry");
    return std::nullopt;
}

std::optional<docdb::Value> fromJson(const json& j, int depth)
{
    if (depth > maxClaimDepth)
        return std::nullopt;
    switch (j.type()) {
    case json::value_t::null: return docdb::Value(nullptr);
    case json::value_t::boolean: return docdb::Value(j.get<bool>());
    case json::value_t::number_integer: return docdb::Value(qint64(j.get<std::int64_t>()));
    case json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        // The parser gives non-negative integers this type, so 5 arrives here and becomes an
        // integer. From 2^63 upwards qint64 is too small and the value becomes a double, which may
        // round: 2^63 + 1 turns into 2^63.
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return docdb::Value(qint64(u));
        return docdb::Value(double(u));
    }
    case json::value_t::number_float: return docdb::Value(j.get<double>());
    case json::value_t::string: return docdb::Value(QString::fromStdString(j.get<std::string>()));
    case json::value_t::array: {
        docdb::Array out;
        out.reserve(j.size());
        for (const json& element : j) {
            auto converted = fromJson(element, depth + 1);
            if (!converted)
                return std::nullopt;
            out.push_back(std::move(*converted));
        }
        return docdb::Value(std::move(out));
    }
    case json::value_t::object: {
        docdb::Map out;
        for (const auto& [key, element] : j.items()) {
            auto converted = fromJson(element, depth + 1);
            if (!converted)
                return std::nullopt;
            out.insert_or_assign(QString::fromStdString(key), std::move(*converted));
        }
        return docdb::Value(std::move(out));
    }
    case json::value_t::binary:
    case json::value_t::discarded: break;
    }
    return std::nullopt;
}

} // namespace

AuthResult<nlohmann::json> claimsToJson(const docdb::Map& claims)
{
    QString problem;
    auto converted = toJson(docdb::Value(claims), 0, &problem);
    if (!converted)
        return AuthError{AuthErrorCode::invalidArgument, problem};
    return std::move(*converted);
}

std::optional<docdb::Map> claimsFromJson(const nlohmann::json& object)
{
    // Also turns away the discarded value that a non-throwing parse returns for malformed text,
    // which AuthServer::findLocked passes in unchecked.
    if (!object.is_object())
        return std::nullopt;
    auto converted = fromJson(object, 0);
    if (!converted)
        return std::nullopt;
    return std::move(*converted->asMap());
}

} // namespace mk::auth
