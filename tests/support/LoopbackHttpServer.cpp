/*
 * Accepts connections through the event loop of its thread and gathers each socket's bytes in a
 * buffer of its own. Once a whole request is there, onReadable() records it, asks the responder
 * for the reply bytes, writes them and closes. A test therefore has to keep the event loop running
 * while it waits for an answer.
 */
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace mk::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    // No port is given, so the system picks a free one, which url() reads back.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    connect(&m_server, &QTcpServer::newConnection, this, [this]() {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadable(socket); });
        }
    });
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

QByteArray LoopbackHttpServer::response(int status, const QByteArray& body, const HttpHeaders& headers,
                                        bool announceLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n";
    for (const HttpHeader& header : headers)
        out += header.name + ": " + header.value + "\r\n";
    // Without the length, only the closing of the connection marks the end of the body.
    if (announceLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + body;
    return out;
}

// TCP may deliver a request in pieces. Each early return leaves the bytes in the buffer, and the
// next readyRead parses again from the start.
void LoopbackHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Received request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // A request without a Content-Length header counts as having no body.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        HttpHeader header{line.left(colon), line.mid(colon + 1).trimmed()};
        if (header.name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = header.value.toLongLong();
        request.headers << header;
    }
    // With a head of 40 bytes and a length of 5, the request is whole at 49 bytes, 4 of them the
    // blank line's separator.
    if (buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffer.clear();
    // Recorded before the responder runs, so received() already includes this request there.
    m_received << request;
    const QByteArray reply = m_responder ? m_responder(request) : QByteArray();
    if (!reply.isEmpty()) {
        socket->write(reply);
        // Closes only after the pending reply bytes have been written.
        socket->disconnectFromHost();
    }
}

} // namespace mk::test
