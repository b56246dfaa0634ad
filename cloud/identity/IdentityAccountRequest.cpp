/*
 * Finds headers by scanning the received list, which may hold a name twice: header returns the
 * first match, and headerCount lets a caller notice the others.
 */
#include "cloud/identity/IdentityAccountRequest.h"

namespace mk {

QByteArray IdentityAccountRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int IdentityAccountRequest::headerCount(const QByteArray& name) const
{
    int count = 0;
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

bool IdentityAccountRequest::isJson() const
{
    // A missing header still splits into one empty part, so first() has an element to return.
    return header("content-type").split(';').first().trimmed().toLower() == "application/json";
}

} // namespace mk
