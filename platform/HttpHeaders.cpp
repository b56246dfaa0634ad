/*
 * Looks up a header by name without regard to case; with duplicates, the first one in the list
 * wins.
 */
#include "platform/HttpHeaders.h"

namespace mk {

std::optional<QByteArray> findHttpHeader(const HttpHeaders& headers, QByteArrayView name)
{
    for (const HttpHeader& header : headers)
        if (QByteArrayView(header.name).compare(name, Qt::CaseInsensitive) == 0)
            return header.value;
    return std::nullopt;
}

} // namespace mk
