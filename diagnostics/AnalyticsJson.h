#pragma once

#include <QVariant>
#include <QVariantMap>
#include <nlohmann/json.hpp>

namespace mk {

// Property values made safe for a JSON writer, and their JSON form.
namespace AnalyticsJson {

// Texts, flags, integers, doubles and homogeneous lists of them stay; maps
// are converted recursively; mixed lists keep converted maps and describe
// everything else as text; dates become ISO 8601 UTC texts without
// fractional seconds; URLs their full text; anything else its description.
QVariantMap sanitize(const QVariantMap& properties);

// JSON of a sanitised map; integers stay integers and doubles doubles.
nlohmann::json toJson(const QVariant& value);

// Whether a value of this meta type id is a whole number (characters count).
bool isInteger(int type);

} // namespace AnalyticsJson

} // namespace mk
