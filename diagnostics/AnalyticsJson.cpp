/*
 * Prepares event properties for sending in two stages. sanitize() reduces values to texts, flags,
 * numbers, lists and maps, and toJson() turns those into a JSON tree. Both recurse through nested
 * maps and choose by the variant's exact type, since QVariant would readily convert between types
 * and lose the difference. isInteger() is shared with the throttle's key building.
 */
#include "diagnostics/AnalyticsJson.h"

#include "diagnostics/UtcTimeText.h"
#include "platform/Timestamp.h"

#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace mk::AnalyticsJson {

// Bool is not included, so callers handle flags separately.
bool isInteger(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

namespace {

// A list whose elements are all texts, all integers, all doubles or all flags.
bool isHomogeneousPrimitiveList(const QVariantList& list)
{
    // An empty list passes, so it stays an empty list.
    if (list.isEmpty())
        return true;
    auto all = [&](auto test) {
        return std::all_of(list.begin(), list.end(), [&](const QVariant& v) { return test(v.typeId()); });
    };
    // Integers of different widths may mix, but integers and doubles may not: [1, 2.5] is no
    // homogeneous list and ends up as the texts "1" and "2.5".
    return all([](int t) { return t == QMetaType::QString; }) || all(isInteger) ||
           all([](int t) { return t == QMetaType::Double; }) || all([](int t) { return t == QMetaType::Bool; });
}

QString describe(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Qt converts a string list to text only when it has exactly one item; longer ones yield a
    // null text and fall through to the bracketed form, such as "[a, b]".
    if (value.canConvert<QString>() && !value.toString().isNull())
        return value.toString();
    if (value.typeId() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    // An invalid variant has no type name and becomes "nil".
    return QString::fromLatin1(value.typeName() ? value.typeName() : "nil");
}

QVariant sanitizeValue(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::Bool || type == QMetaType::Double || isInteger(type))
        return value;
    // Widened to double, the only floating-point type the homogeneous list test accepts.
    if (type == QMetaType::Float)
        return QVariant(double(value.toFloat()));
    if (type == QMetaType::QStringList)
        return value;
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash)
        return sanitize(value.toMap());
    if (type == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (isHomogeneousPrimitiveList(list))
            return list;
        // [1, "a", {k: true}] becomes ["1", "a", {k: true}]. A list nested in a mixed list becomes
        // a single text, not an array.
        QVariantList out;
        out.reserve(list.size());
        for (const QVariant& element : list) {
            const int t = element.typeId();
            if (t == QMetaType::QVariantMap || t == QMetaType::QVariantHash)
                out.append(sanitize(element.toMap()));
            else
                out.append(describe(element));
        }
        return out;
    }
    if (type == QMetaType::QDateTime)
        return UtcTimeText::iso8601Seconds(Timestamp::fromDateTime(value.toDateTime()));
    if (type == QMetaType::QUrl)
        return value.toUrl().toString(QUrl::FullyEncoded);
    return describe(value);
}

} // namespace

QVariantMap sanitize(const QVariantMap& properties)
{
    QVariantMap out;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out.insert(it.key(), sanitizeValue(*it));
    return out;
}

nlohmann::json toJson(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool();
    // Unsigned types come before the general integer branch, because toLongLong() would turn
    // values above the signed 64-bit maximum negative.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt)
        return value.toULongLong();
    if (isInteger(type))
        return value.toLongLong();
    // NaN and infinity are kept here, and the JSON library writes them as null when dumping.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return value.toDouble();
    if (type == QMetaType::QString)
        return value.toString().toStdString();
    if (type == QMetaType::QStringList) {
        // Begun as an explicit array because a default JSON value is null; an empty list must give
        // [], just as an empty map below gives {}.
        nlohmann::json out = nlohmann::json::array();
        for (const QString& s : value.toStringList())
            out.push_back(s.toStdString());
        return out;
    }
    if (type == QMetaType::QVariantList) {
        nlohmann::json out = nlohmann::json::array();
        for (const QVariant& v : value.toList())
            out.push_back(toJson(v));
        return out;
    }
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        nlohmann::json out = nlohmann::json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[it.key().toStdString()] = toJson(*it);
        return out;
    }
    // An invalid value becomes null here, whereas sanitize() would already have made it the text
    // "nil". Other types not handled above fall back to their Qt text.
    if (!value.isValid() || value.isNull())
        return nullptr;
    return value.toString().toStdString();
}

} // namespace mk::AnalyticsJson
