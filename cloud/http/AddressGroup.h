#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace mk {

// Which address a client counts against, for every per-client limit and
// turn: the IPv4 address, or the /64 of an IPv6 one, since one IPv6 host
// usually holds a whole /64. `v6` is the address's 16 bytes, an IPv4 one in
// its IPv4-mapped form.
QByteArray addressGroup(const QByteArray& v6);
// The same for an address as the sockets give it.
QByteArray addressGroupOf(const QHostAddress& address);
// The group as text, for limits kept by key and for log lines: an IPv4
// address as it is written ("192.0.2.7"), an IPv6 one as its /64
// ("2001:db8:1:2::/64"); text that is no address stays as it is.
QString addressGroupKey(const QString& address);

} // namespace mk
