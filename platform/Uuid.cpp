/*
 * Makes, checks and prints UUIDs; parse() checks the shape itself before Qt converts the text, and
 * the upper-case form is derived from Qt's lower-case one.
 */
#include "platform/Uuid.h"

namespace mk {

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

Uuid Uuid::random()
{
    // Qt draws version 4 UUIDs from QRandomGenerator::system().
    return Uuid(QUuid::createUuid());
}

QString Uuid::randomString()
{
    return random().toString();
}

std::optional<Uuid> Uuid::parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Each dash sits after its group and the dashes before it: 8, then 8 + 1 + 4 = 13, then 18
        // and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != QLatin1Char('-') : !isHexDigit(c.unicode()))
            return std::nullopt;
    }
    return Uuid(QUuid::fromString(text));
}

QString Uuid::toString() const
{
    return toLowercaseString().toUpper();
}

QString Uuid::toLowercaseString() const
{
    return m_value.toString(QUuid::WithoutBraces);
}

} // namespace mk
