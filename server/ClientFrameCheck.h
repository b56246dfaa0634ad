#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

namespace mk::server {

// A client must mask every frame it sends; Qt's WebSocket takes unmasked
// ones as well. This follows the frames the WebSocket reads off its socket:
// the socket is kept in a read transaction, so what was read stays in its
// buffer until catchUp() looks at the frame headers in it and lets it go.
// Only the headers are looked at; payloads are skipped over.
class ClientFrameCheck {
public:
    explicit ClientFrameCheck(QIODevice* transport);
    ~ClientFrameCheck();
    ClientFrameCheck(const ClientFrameCheck&) = delete;
    ClientFrameCheck& operator=(const ClientFrameCheck&) = delete;

    // Looks at what the WebSocket read since the last call; false once a
    // frame without a mask was among it (and from then on).
    bool catchUp();
    // All the WebSocket has taken off the socket so far, as of the last
    // catchUp().
    qint64 taken() const { return m_taken; }
    // Of that, the bytes of the message the WebSocket is putting together
    // (its frames so far, the one being read included), as of the last
    // catchUp(): what it holds of a message not finished yet. A control
    // frame counts only while it is being read.
    qint64 unfinished() const { return m_messageBytes + m_frameBytes; }
    // What the pongs for the pings among them so far take: the WebSocket
    // answers each with the same payload behind a header of its own.
    qint64 pingBytes() const { return m_pingBytes; }
    // What is still to come of the frame being read, as its header says.
    qint64 payloadLeft() const { return qint64(m_payloadLeft); }

private:
    // True once the byte completes a frame's header.
    bool takeHeadByte(char byte);
    void frameDone();

    QPointer<QIODevice> m_transport;
    // The header of the frame being read, up to its masking key.
    QByteArray m_head;
    quint64 m_payloadLeft = 0;
    qint64 m_taken = 0;
    bool m_unmasked = false;
    // The frame being read: what was taken of it, and its kind.
    qint64 m_frameBytes = 0;
    bool m_frameIsData = false;
    bool m_frameIsLast = false;
    bool m_frameIsPing = false;
    qint64 m_pingBytes = 0;
    // The data frames of the message being put together, before this one.
    qint64 m_messageBytes = 0;
};

} // namespace mk::server
