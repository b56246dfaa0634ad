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

private:
    void takeHeadByte(char byte);

    QPointer<QIODevice> m_transport;
    // The header of the frame being read, up to its masking key.
    QByteArray m_head;
    quint64 m_payloadLeft = 0;
    qint64 m_taken = 0;
    bool m_unmasked = false;
};

} // namespace mk::server
