/*
 * Maps an address to the unit that limits count by. Raw bytes, socket addresses and text all end
 * in the same cut: IPv4-mapped bytes stay whole, others keep their first 8 bytes.
 */
#include "cloud/http/AddressGroup.h"

#include <algorithm>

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

QString addressGroupKey(const QString& address)
{
    const QHostAddress parsed(address);
    if (parsed.isNull())
        return address;
    bool isV4 = false;
    const quint32 v4 = parsed.toIPv4Address(&isV4);
    // True for an IPv4-mapped IPv6 address as well, so both spellings share one key.
    if (isV4)
        return QHostAddress(v4).toString();
    QByteArray group = addressGroupOf(parsed);
    group.resize(16, '\0');
    Q_IPV6ADDR bytes;
    std::copy(group.cbegin(), group.cend(), bytes.c);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace mk
