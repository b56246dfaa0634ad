/*
 * Follows the WebSocket's reading by replaying it: catchUp() rolls the transaction back, walks the
 * bytes already taken, then opens a new transaction where the WebSocket had got to. On the way
 * takeHeadByte() gathers a header and sets the payload length, catchUp() skips the payload and
 * frameDone() settles the message's count. The parse state lives in members, so a frame may be
 * split over many calls.
 */
#include "server/ClientFrameCheck.h"

#include <QtEndian>
#include <algorithm>

namespace mk::server {

namespace {

constexpr quint8 kMaskBit = 0x80;
constexpr quint8 kLengthBits = 0x7f;
constexpr int kMaskingKeyBytes = 4;
constexpr quint8 kFinBit = 0x80;
constexpr quint8 kOpcodeBits = 0x0f;
constexpr quint8 kFirstControlOpcode = 0x8;
constexpr quint8 kPingOpcode = 0x9;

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
    // Committed, not rolled back: bytes the WebSocket has read must not come to it again.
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
    // What rolling back restored is what was taken: 40 bytes available before and 100 after leave
    // 60 to walk.
    qint64 taken = m_transport->bytesAvailable() - unread;
    m_taken += taken;
    while (taken > 0 && !m_unmasked) {
        if (m_payloadLeft > 0) {
            // A payload may reach past what was taken, so the rest of it waits in m_payloadLeft
            // for the next call.
            const qint64 step = qint64(std::min<quint64>(m_payloadLeft, quint64(taken)));
            const qint64 skipped = m_transport->skip(step);
            if (skipped <= 0)
                break;
            taken -= skipped;
            m_payloadLeft -= quint64(skipped);
            m_frameBytes += skipped;
            if (m_payloadLeft == 0)
                frameDone();
            continue;
        }
        char byte = 0;
        if (!m_transport->getChar(&byte))
            break;
        --taken;
        ++m_frameBytes;
        if (takeHeadByte(byte) && m_payloadLeft == 0)
            frameDone();
    }
    // After an early stop the rest is still skipped, so the new transaction starts where the
    // WebSocket stands.
    if (taken > 0)
        m_transport->skip(taken);
    m_transport->startTransaction();
    return !m_unmasked;
}

// Adds a finished data frame to its message, or clears the count after the last one: frames of 100
// and 50 bytes leave 100, then 0.
void ClientFrameCheck::frameDone()
{
    // Control frames come between a message's frames and hold nothing once read.
    if (m_frameIsData)
        m_messageBytes = m_frameIsLast ? 0 : m_messageBytes + m_frameBytes;
    m_frameBytes = 0;
}

bool ClientFrameCheck::takeHeadByte(char byte)
{
    m_head.append(byte);
    if (m_head.size() == 1) {
        const quint8 first = quint8(byte);
        m_frameIsData = (first & kOpcodeBits) < kFirstControlOpcode;
        m_frameIsLast = (first & kFinBit) != 0;
        m_frameIsPing = (first & kOpcodeBits) == kPingOpcode;
    }
    if (m_head.size() < 2)
        return false;
    const quint8 second = quint8(m_head[1]);
    if (!(second & kMaskBit)) {
        m_unmasked = true;
        return false;
    }
    const int extended = extendedLengthBytes(second);
    // A whole header is 6 bytes for payloads up to 125, 8 with a 16-bit length and 14 with a
    // 64-bit one.
    if (m_head.size() < 2 + extended + kMaskingKeyBytes)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(m_head.constData());
    if (extended == 2)
        m_payloadLeft = qFromBigEndian<quint16>(bytes + 2);
    else if (extended == 8)
        m_payloadLeft = qFromBigEndian<quint64>(bytes + 2);
    else
        m_payloadLeft = second & kLengthBits;
    m_head.clear();
    // A control frame's payload is at most 125 bytes: a pong's header is two.
    if (m_frameIsPing)
        m_pingBytes += 2 + qint64(m_payloadLeft);
    return true;
}

} // namespace mk::server
