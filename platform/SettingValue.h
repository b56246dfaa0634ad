#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>
#include <variant>

namespace mk {

// One value in the user-defaults store. The type is kept exactly, so an int
// stays an int across a save and reload; the numeric readers convert between
// bool, int and double the way macOS user defaults do, but never parse
// text.
class SettingValue {
public:
    enum class Type { Bool, Int, Double, String, StringList, Data };

    SettingValue(bool v) : m_value(v) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) SettingValue(I v) : m_value(static_cast<qint64>(v)) {}
    SettingValue(double v) : m_value(v) {}
    SettingValue(const QString& v) : m_value(v) {}
    SettingValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    SettingValue(const QStringList& v) : m_value(v) {}
    SettingValue(const QByteArray& v) : m_value(v) {}

    Type type() const { return static_cast<Type>(m_value.index()); }

    // Numbers convert among themselves: non-zero is true, a double is
    // truncated toward zero (and refused when it does not fit in an int).
    std::optional<bool> toBool() const;
    std::optional<qint64> toInt() const;
    std::optional<double> toDouble() const;
    // Text, lists and bytes are only ever read as what they are.
    std::optional<QString> toString() const;
    std::optional<QStringList> toStringList() const;
    std::optional<QByteArray> toData() const;

    friend bool operator==(const SettingValue&, const SettingValue&) = default;

private:
    // Order matches Type.
    std::variant<bool, qint64, double, QString, QStringList, QByteArray> m_value;
};

} // namespace mk
