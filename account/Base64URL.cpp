#include "account/Base64URL.h"

namespace mk {

QByteArray Base64URL::encodedString(QByteArrayView data)
{
    return data.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> Base64URL::decoded(QByteArrayView text)
{
    QByteArray standard = text.toByteArray();
    standard.replace('-', '+').replace('_', '/');
    while (standard.size() % 4 != 0)
        standard.append('=');

    // Qt's decoder skips characters it does not know even when asked to
    // abort, so the alphabet and the padding are checked here.
    qsizetype dataLength = standard.size();
    while (dataLength > 0 && standard[dataLength - 1] == '=')
        --dataLength;
    if (standard.size() - dataLength > 2)
        return std::nullopt;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const char c = standard[i];
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/';
        if (!valid)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(standard,
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace mk
