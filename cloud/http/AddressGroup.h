#pragma once

#include <QByteArray>
#include <QHostAddress>

namespace mk {

// Which address a client counts against, for every per-client limit and
// turn: the IPv4 address, or the /64 of an IPv6 one, since one IPv6 host
// usually holds a whole /64. `v6` is the address's 16 bytes, an IPv4 one in
// its IPv4-mapped form.
QByteArray addressGroup(const QByteArray& v6);
// The same for an address as the sockets give it.
QByteArray addressGroupOf(const QHostAddress& address);

} // namespace mk
