/*
 * Splits the body into pairs first and decodes each name and value by itself afterwards, so an
 * escaped "&" or "=" stays part of the text.
 */
#include "cloud/identity/FormFields.h"

#include <QStringDecoder>

namespace mk {

namespace {

std::optional<QString> decodeComponent(QByteArray text)
{
    // Must come before the percent decoding, or the plus sign written as "%2B" would become a
    // space too.
    text.replace('+', ' ');
    // fromPercentEncoding reports no error, so broken escapes such as "%4" or "%zz" are refused
    // here.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == '%' && (i + 2 >= text.size() || !isxdigit(uchar(text[i + 1])) || !isxdigit(uchar(text[i + 2]))))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<QHash<QString, QString>> FormFields::parse(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" gives the value "b=c", and a bare "a" gets an empty
        // one.
        const qsizetype eq = pair.indexOf('=');
        const auto name = decodeComponent(eq < 0 ? pair : pair.left(eq));
        const auto value = decodeComponent(eq < 0 ? QByteArray() : pair.mid(eq + 1));
        if (!name || !value || name->isEmpty() || fields.contains(*name))
            return std::nullopt;
        fields.insert(*name, *value);
    }
    return fields;
}

} // namespace mk
