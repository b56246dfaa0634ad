#include "cloud/http/AddressGroup.h"

namespace mk {

QByteArray addressGroup(const QByteArray& v6)
{
    static const QByteArray mapped("\0\0\0\0\0\0\0\0\0\0\xff\xff", 12);
    return v6.startsWith(mapped) ? v6 : v6.left(8);
}

QByteArray addressGroupOf(const QHostAddress& address)
{
    // An IPv4 address comes as its IPv4-mapped form.
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return addressGroup(QByteArray(reinterpret_cast<const char*>(v6.c), 16));
}

} // namespace mk
