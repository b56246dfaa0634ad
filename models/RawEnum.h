#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace mk {

// Enumerations are stored by a fixed raw string per case. Each enumeration
// specialises RawEnum with its cases in declaration order and the raw string
// of each at the same index; the cases' underlying values are 0...N-1.
template <typename E>
struct RawEnum;

template <typename E>
constexpr const auto& allCases()
{
    return RawEnum<E>::cases;
}

template <typename E>
QString rawValue(E value)
{
    return QString::fromLatin1(RawEnum<E>::raws[std::size_t(value)]);
}

// The case whose raw string equals `raw` exactly (case and spaces included).
template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (std::size_t i = 0; i < RawEnum<E>::cases.size(); ++i) {
        if (raw == QLatin1StringView(RawEnum<E>::raws[i]))
            return RawEnum<E>::cases[i];
    }
    return std::nullopt;
}

// Lets the enumerations key a QHash or QSet; each case has one raw string, so
// hashing the case is hashing its raw string's identity.
template <typename E>
requires requires
{
    RawEnum<E>::cases;
}
constexpr size_t qHash(E value, size_t seed = 0) noexcept
{
    return ::qHash(std::underlying_type_t<E>(value), seed);
}

} // namespace mk
