#pragma once

#include "platform/HttpHeaders.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

namespace mk::test {

// A minimal HTTP/1.1 server on 127.0.0.1 that records each request exactly as
// it came off the wire and answers with whatever bytes the test chooses -
// including none at all, or bytes that are not HTTP.
class LoopbackHttpServer : public QObject {
public:
    struct Received {
        QByteArray method;
        QByteArray target;
        HttpHeaders headers;
        QByteArray body;
    };
    // Returns the raw bytes to write back; an empty result means never answer.
    using Responder = std::function<QByteArray(const Received&)>;

    LoopbackHttpServer();

    QUrl url(const QString& path = QStringLiteral("/")) const;
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    const QList<Received>& received() const { return m_received; }

    // A well-formed reply that closes the connection.
    static QByteArray response(int status, const QByteArray& body, const HttpHeaders& headers = {},
                               bool announceLength = true);

private:
    void onReadable(QTcpSocket* socket);

    QTcpServer m_server;
    Responder m_responder;
    QList<Received> m_received;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace mk::test
