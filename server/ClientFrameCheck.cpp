#include "server/ClientFrameCheck.h"

#include <QtEndian>
#include <algorithm>

namespace mk::server {

namespace {

constexpr quint8 kMaskBit = 0x80;
constexpr quint8 kLengthBits = 0x7f;
constexpr int kMaskingKeyBytes = 4;

// Extended length bytes that follow the second header byte.
int extendedLengthBytes(quint8 second)
{
    switch (second & kLengthBits) {
    case 126: return 2;
    case 127: return 8;
    default: return 0;
    }
}

} // namespace

ClientFrameCheck::ClientFrameCheck(QIODevice* transport) : m_transport(transport)
{
    if (m_transport && m_transport->isOpen() && !m_transport->isTransactionStarted())
        m_transport->startTransaction();
}

ClientFrameCheck::~ClientFrameCheck()
{
    if (m_transport && m_transport->isTransactionStarted())
        m_transport->commitTransaction();
}

bool ClientFrameCheck::catchUp()
{
    if (m_unmasked)
        return false;
    if (!m_transport || !m_transport->isOpen() || !m_transport->isTransactionStarted())
        return true;
    // Within the transaction the bytes the WebSocket took are still there,
    // in front of those it has not: back to the start, and step over them.
    const qint64 unread = m_transport->bytesAvailable();
    m_transport->rollbackTransaction();
    qint64 taken = m_transport->bytesAvailable() - unread;
    m_taken += taken;
    while (taken > 0 && !m_unmasked) {
        if (m_payloadLeft > 0) {
            const qint64 step = qint64(std::min<quint64>(m_payloadLeft, quint64(taken)));
            const qint64 skipped = m_transport->skip(step);
            if (skipped <= 0)
                break;
            taken -= skipped;
            m_payloadLeft -= quint64(skipped);
            continue;
        }
        char byte = 0;
        if (!m_transport->getChar(&byte))
            break;
        --taken;
        takeHeadByte(byte);
    }
    if (taken > 0)
        m_transport->skip(taken);
    m_transport->startTransaction();
    return !m_unmasked;
}

void ClientFrameCheck::takeHeadByte(char byte)
{
    m_head.append(byte);
    if (m_head.size() < 2)
        return;
    const quint8 second = quint8(m_head[1]);
    if (!(second & kMaskBit)) {
        m_unmasked = true;
        return;
    }
    const int extended = extendedLengthBytes(second);
    if (m_head.size() < 2 + extended + kMaskingKeyBytes)
        return;
    const auto* bytes = reinterpret_cast<const uchar*>(m_head.constData());
    if (extended == 2)
        m_payloadLeft = qFromBigEndian<quint16>(bytes + 2);
    else if (extended == 8)
        m_payloadLeft = qFromBigEndian<quint64>(bytes + 2);
    else
        m_payloadLeft = second & kLengthBits;
    m_head.clear();
}

} // namespace mk::server
