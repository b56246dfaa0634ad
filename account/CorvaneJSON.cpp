/*
 * Reads and writes JSON, and converts dates between ISO 8601 text and timestamps with its own
 * calendar arithmetic. An optional reader finds the key and checks the type of its value; a
 * required reader wraps it and adds only a throw when nothing came back. A null value counts as
 * absent, while a wrong type throws in both. Unreadable text makes parseDateTime return nothing,
 * and decodeDate turns that into a JsonDecodingError.
 */
#include "account/CorvaneJSON.h"

#include <array>

namespace mk {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end of the year and one formula
    // gives the month offsets.
    y -= m <= 2;
    // Taking off 399 makes the division round down for negative years: -1 gives era -1, where
    // plain division would give 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day zero to 1970-01-01. That date has
    // era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. For 1970-01-01, doe is 135080 and (135080 -
    // 92 + 3 - 0) / 365 gives 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March: 0 to 9 are March to December, while 10 and 11 are January and February
    // of the next calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(qint64 y, unsigned m)
{
    static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

[[noreturn]] void missing(const char* key)
{
    throw JsonDecodingError(std::string("missing value for key ") + key);
}

[[noreturn]] void wrongType(const char* key)
{
    throw JsonDecodingError(std::string("wrong type for key ") + key);
}

// find() on a value that is not an object gives end(), so such a value reads as having no keys.
const nlohmann::json* present(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// The key's value when present, which must then be of the kind `is` tests.
const nlohmann::json* presentAs(const nlohmann::json& object, const char* key,
                                bool (nlohmann::json::*is)() const noexcept)
{
    const nlohmann::json* v = present(object, key);
    if (v && !(v->*is)())
        wrongType(key);
    return v;
}

// A required key reads as the optional one would, and its absence throws.
template <typename T>
T required(std::optional<T> value, const char* key)
{
    // Tests presence, not the value: false and an empty string pass.
    if (!value)
        missing(key);
    return std::move(*value);
}

} // namespace

nlohmann::json CorvaneJSON::parse(const QByteArray& bytes)
{
    // With exceptions off, bad or empty input comes back as a discarded value, which is turned
    // into a JsonDecodingError here.
    nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        throw JsonDecodingError("not JSON");
    return value;
}

QByteArray CorvaneJSON::serialize(const nlohmann::json& value)
{
    // Compact output with non-ASCII text kept as UTF-8. The replace handler writes U+FFFD for
    // invalid bytes, where the default one would throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<Timestamp> CorvaneJSON::parseDateTime(QStringView text, bool allowFraction)
{
    // yyyy-MM-ddTHH:mm:ss[.f+](Z|±HH:mm)
    if (text.size() < 20)
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // digits() gives -1 for a non-digit, which these ranges reject. Second 60 is refused, so leap
    // seconds do not parse.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    // Must follow the month check, because daysInMonth indexes a table by month.
    if (unsigned(day) > daysInMonth(year, unsigned(month)))
        return std::nullopt;
    qsizetype pos = 19;
    qint64 micros = 0;
    if (text[pos] == u'.') {
        if (!allowFraction)
            return std::nullopt;
        ++pos;
        const qsizetype start = pos;
        // The first digit is worth 100000 microseconds and the next 10000, so ".25" gives 250000.
        // From the seventh digit on the scale is 0: up to nine digits are accepted but cut to
        // microseconds.
        qint64 scale = 100'000;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            micros += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start || pos - start > 9)
            return std::nullopt;
    }
    qint64 offsetSeconds = 0;
    if (pos < text.size() && text[pos] == u'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'+' ? 1 : -1;
        const int oh = digits(text, pos + 1, 2);
        const int om = digits(text, pos + 4, 2);
        // om is tested before the colon: a valid one proves that the text reaches past pos + 3.
        if (oh < 0 || om < 0 || oh > 23 || om > 59 || text[pos + 3] != u':')
            return std::nullopt;
        // Subtracted below, as local time is ahead of UTC by it: 12:00 at "+02:00" is 10:00 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    // An offset may carry the instant out of the four-digit years; such a
    // date could not be written back, so it is not accepted either.
    static const qint64 first = daysFromCivil(1, 1, 1) * 86400;
    // This bound is exclusive: 9999-12-31T23:30:00-01:00 falls on 10000-01-01T00:30:00Z and is
    // refused.
    static const qint64 last = daysFromCivil(10000, 1, 1) * 86400;
    if (seconds < first || seconds >= last)
        return std::nullopt;
    return Timestamp::fromMicros(seconds * 1'000'000 + micros);
}

QString CorvaneJSON::formatDateTime(Timestamp t)
{
    const qint64 millis = t.toMillis();
    // Rounds down, not toward zero, so the remainders stay non-negative: -1 ms gives second -1 and
    // ms 999, then day -1 and second 86399, written as 1969-12-31T23:59:59.999Z.
    qint64 seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    const qint64 ms = millis - seconds * 1000;
    qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 secOfDay = seconds - days * 86400;
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    return QString::asprintf("%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                             static_cast<long long>(secOfDay / 3600), static_cast<long long>(secOfDay / 60 % 60),
                             static_cast<long long>(secOfDay % 60), static_cast<long long>(ms));
}

nlohmann::json CorvaneJSON::encodeDate(Timestamp t)
{
    return formatDateTime(t).toStdString();
}

Timestamp CorvaneJSON::decodeDate(const nlohmann::json& value)
{
    if (!value.is_string())
        throw JsonDecodingError("a date must be a string");
    const std::string& raw = value.get_ref<const std::string&>();
    const QString text = QString::fromStdString(raw);
    if (auto t = parseDateTime(text))
        return *t;
    throw JsonDecodingError("Bad ISO 8601 date: " + raw);
}

// Returns its own argument, so the result lives only as long as the value passed in.
const nlohmann::json& CorvaneJSON::object(const nlohmann::json& value, const char* what)
{
    if (!value.is_object())
        throw JsonDecodingError(std::string(what) + " must be an object");
    return value;
}

QString CorvaneJSON::requiredString(const nlohmann::json& object, const char* key)
{
    return required(optionalString(object, key), key);
}

std::optional<QString> CorvaneJSON::optionalString(const nlohmann::json& object, const char* key)
{
    if (const nlohmann::json* v = presentAs(object, key, &nlohmann::json::is_string))
        return QString::fromStdString(v->get_ref<const std::string&>());
    return std::nullopt;
}

bool CorvaneJSON::requiredBool(const nlohmann::json& object, const char* key)
{
    return required(optionalBool(object, key), key);
}

std::optional<bool> CorvaneJSON::optionalBool(const nlohmann::json& object, const char* key)
{
    if (const nlohmann::json* v = presentAs(object, key, &nlohmann::json::is_boolean))
        return v->get<bool>();
    return std::nullopt;
}

std::optional<qint64> CorvaneJSON::optionalInt64(const nlohmann::json& object, const char* key)
{
    // Holds for signed and unsigned integers but not for floats, so 3.0 is a wrong type.
    if (const nlohmann::json* v = presentAs(object, key, &nlohmann::json::is_number_integer))
        return v->get<qint64>();
    return std::nullopt;
}

Timestamp CorvaneJSON::requiredDate(const nlohmann::json& object, const char* key)
{
    return required(optionalDate(object, key), key);
}

std::optional<Timestamp> CorvaneJSON::optionalDate(const nlohmann::json& object, const char* key)
{
    // Looks up presence only, because decodeDate makes its own type check and throws for a
    // non-string.
    const nlohmann::json* v = present(object, key);
    if (!v)
        return std::nullopt;
    return decodeDate(*v);
}

} // namespace mk
