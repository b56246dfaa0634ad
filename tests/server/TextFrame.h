#pragma once

// A client's text frame as the tests write it straight to a socket.
#include <QByteArray>

namespace mk::server::test {

// A masked text frame with an all-zero key, of any length.
inline QByteArray textFrame(const QByteArray& payload)
{
    QByteArray frame("\x81", 1);
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 0xff);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((quint64(payload.size()) >> shift) & 0xff);
    }
    return frame + QByteArray(4, '\0') + payload;
}

} // namespace mk::server::test
