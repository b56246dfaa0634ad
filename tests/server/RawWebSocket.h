#pragma once

// A WebSocket client written by hand on a TCP socket, for tests that send
// frames no well-behaved library would.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace mk::server::test {

// A WebSocket client written by hand on a TCP socket, so a test can send
// frames no well-behaved library would and read (or not read) as it likes.
class RawWebSocket {
public:
    // `ahead` goes out right behind the upgrade request, before its answer.
    // From `from` when given (any 127.0.0.x is an address of its own).
    bool open(const QUrl& url, const QByteArray& ahead = {}, const QString& from = {})
    {
        if (!from.isEmpty() && !m_socket.bind(QHostAddress(from)))
            return false;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        if (!m_socket.waitForConnected(10'000))
            return false;
        m_socket.write("GET /v1/docdb HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" +
                       ahead);
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            if (!m_socket.waitForReadyRead(10'000))
                return false;
            head += m_socket.read(1);
            while (!head.contains("\r\n\r\n") && m_socket.bytesAvailable())
                head += m_socket.read(1);
        }
        return head.startsWith("HTTP/1.1 101");
    }

    // One frame: the first byte (FIN, reserved bits, opcode) as given, the
    // payload masked unless told otherwise.
    static QByteArray encode(quint8 first, const QByteArray& payload, bool masked = true)
    {
        QByteArray frame(1, char(first));
        const quint8 maskBit = masked ? 0x80 : 0;
        if (payload.size() < 126) {
            frame += char(maskBit | quint8(payload.size()));
        } else if (payload.size() <= 0xffff) {
            frame += char(maskBit | 126);
            quint16 n = qToBigEndian(quint16(payload.size()));
            frame += QByteArray(reinterpret_cast<const char*>(&n), 2);
        } else {
            frame += char(maskBit | 127);
            quint64 n = qToBigEndian(quint64(payload.size()));
            frame += QByteArray(reinterpret_cast<const char*>(&n), 8);
        }
        QByteArray body = payload;
        if (masked) {
            const quint32 key = QRandomGenerator::global()->generate();
            const QByteArray mask(reinterpret_cast<const char*>(&key), 4);
            frame += mask;
            for (qsizetype i = 0; i < body.size(); ++i)
                body[i] = char(body[i] ^ mask[i % 4]);
        }
        return frame + body;
    }
    void sendFrame(quint8 first, const QByteArray& payload, bool masked = true)
    {
        sendRaw(encode(first, payload, masked));
    }
    void sendText(const nlohmann::json& message) { sendFrame(0x81, QByteArray::fromStdString(message.dump())); }
    // Waits for the answer to the request with this id (the server's first
    // words on a fresh connection are its answers), or gives up.
    bool waitForAnswer(int id, int timeoutMs)
    {
        const QByteArray wanted = "\"id\":" + QByteArray::number(id);
        QDeadlineTimer deadline(timeoutMs);
        while (!m_heard.contains(wanted)) {
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                return false;
            m_socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            m_heard += m_socket.readAll();
        }
        return true;
    }
    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Reads until the server ends the connection; how many bytes came.
    std::optional<qint64> readUntilClosed(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        qint64 total = 0;
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            total += m_socket.readAll().size();
        }
        total += m_socket.readAll().size();
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            return std::nullopt;
        return total;
    }

    // Reads until the server ends the connection: the status of the close
    // frame it sent (nullopt without one), and whether it ended in time.
    // Server frames are never masked.
    std::pair<std::optional<quint16>, bool> closeStatus(int timeoutMs)
    {
        QByteArray in;
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            in += m_socket.readAll();
        }
        in += m_socket.readAll();
        const bool ended = m_socket.state() != QAbstractSocket::ConnectedState;
        qsizetype at = 0;
        while (at + 2 <= in.size()) {
            const quint8 opcode = quint8(in[at]) & 0x0f;
            quint64 length = quint8(in[at + 1]) & 0x7f;
            qsizetype head = 2;
            if (length == 126 && at + 4 <= in.size()) {
                length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(in.constData() + at + 2));
                head = 4;
            } else if (length == 127 && at + 10 <= in.size()) {
                length = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(in.constData() + at + 2));
                head = 10;
            }
            if (opcode == 0x8 && length >= 2 && at + head + 2 <= in.size())
                return {qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(in.constData() + at + head)), ended};
            at += head + qsizetype(length);
        }
        return {std::nullopt, ended};
    }

    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_heard;
};

} // namespace mk::server::test
