/*
 * Converts the variant held by a setting into the type a caller asks for. The three numeric
 * readers switch on type() and then use std::get, which throws if Type and the variant's
 * alternatives ever fall out of step. The other three readers test the alternative directly. An
 * empty optional means no conversion exists, and the caller decides what to use instead.
 */
#include "platform/SettingValue.h"

#include <cmath>

namespace mk {

std::optional<bool> SettingValue::toBool() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_value);
    case Type::Int: return std::get<qint64>(m_value) != 0;
    case Type::Double: {
        const double d = std::get<double>(m_value);
        // NaN compares unequal to 0.0, so without this test it would read as true.
        if (std::isnan(d))
            return std::nullopt;
        return d != 0.0;
    }
    default: return std::nullopt;
    }
}

std::optional<qint64> SettingValue::toInt() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_value) ? 1 : 0;
    case Type::Int: return std::get<qint64>(m_value);
    case Type::Double: {
        const double d = std::trunc(std::get<double>(m_value));
        // 2^63 is exactly representable; anything at or beyond it overflows.
        constexpr double limit = 9223372036854775808.0;
        // Casting a double outside qint64's range is undefined, hence the test first; -2^63 itself
        // fits, so only values below it are refused.
        if (!std::isfinite(d) || d >= limit || d < -limit)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default: return std::nullopt;
    }
}

std::optional<double> SettingValue::toDouble() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_value) ? 1.0 : 0.0;
    // Beyond 2^53 this may round: 9007199254740993 reads as 9007199254740992.
    case Type::Int: return static_cast<double>(std::get<qint64>(m_value));
    case Type::Double: return std::get<double>(m_value);
    default: return std::nullopt;
    }
}

std::optional<QString> SettingValue::toString() const
{
    if (const auto* s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

std::optional<QStringList> SettingValue::toStringList() const
{
    if (const auto* s = std::get_if<QStringList>(&m_value))
        return *s;
    return std::nullopt;
}

std::optional<QByteArray> SettingValue::toData() const
{
    if (const auto* s = std::get_if<QByteArray>(&m_value))
        return *s;
    return std::nullopt;
}

} // namespace mk
