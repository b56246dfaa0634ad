#include "platform/SingleInstance.h"

#include "platform/ListeningSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mk {

QString SingleInstance::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/marrowick.socket");
}

QString SingleInstance::lockPath(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), m_path(std::move(socketPath)) {}

SingleInstance::~SingleInstance()
{
    // The socket file goes before the lock, so whoever takes the lock next
    // finds no socket of ours.
    delete m_server;
    m_server = nullptr;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QStringList SingleInstance::urlArguments(const QStringList& arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls << arguments[i];
    }
    return urls;
}

QByteArray SingleInstance::encodeMessage(const QStringList& urls)
{
    // One URL per line; an empty message means "show the window". Only whole
    // URLs that fit are sent: a link cut short would be opened as another.
    QByteArray message;
    for (const QString& url : urls) {
        const QByteArray line = url.toUtf8() + '\n';
        if (message.size() + line.size() > kMaxMessageBytes)
            break;
        message += line;
    }
    message += '\0'; // end of message, also for an empty one
    return message;
}

std::optional<QStringList> SingleInstance::decodeMessage(const QByteArray& received)
{
    const qsizetype end = received.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    QStringList urls;
    for (const QByteArray& line : received.left(end).split('\n'))
        if (!line.isEmpty())
            urls << QString::fromUtf8(line);
    return urls;
}

bool SingleInstance::handOff(const QStringList& urls, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeMessage(urls));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::takeLock()
{
    if (m_lockFd >= 0 || m_unlocked)
        return true;
    const int fd = ::open(QFile::encodeName(lockPath(m_path)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock can be had here at all (the folder cannot be written):
        // nobody else can hold one either, so run without.
        qWarning("SingleInstance: cannot open the lock file %s", qPrintable(lockPath(m_path)));
        m_unlocked = true;
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

SingleInstance::Launch SingleInstance::launch(const QStringList& urls, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (takeLock())
            return listen() ? Launch::running : Launch::failed;
        // Another instance holds the lock: it runs, or is starting and will
        // listen in a moment.
        if (handOff(urls, 250))
            return Launch::handedOff;
        if (deadline.hasExpired())
            return Launch::failed;
        QThread::msleep(50);
    }
}

bool SingleInstance::listen()
{
    if (!takeLock())
        return false;
    if (!m_server) {
        m_server = new ListeningSocket(this);
        connect(m_server, &ListeningSocket::accepted, this, &SingleInstance::accept);
    }
    if (m_server->isListening())
        return true;
    // Holding the lock, any socket file is a dead instance's leftover.
    QFile::remove(m_path);
    return m_server->listenUnix(m_path);
}

void SingleInstance::stopListening()
{
    if (m_server)
        m_server->close();
}

void SingleInstance::accept(qintptr descriptor)
{
    if (m_open >= kMaxConnections) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    ++m_open;
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
    timeout->start(kMessageTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        --m_open;
        socket->deleteLater();
    });
    auto readMessage = [this, socket, buffer] {
        *buffer += socket->read(kMaxMessageBytes + 2 - buffer->size());
        const std::optional<QStringList> urls = decodeMessage(*buffer);
        if (!urls) {
            if (buffer->size() > kMaxMessageBytes + 1)
                socket->abort();
            return;
        }
        buffer->clear();
        socket->disconnectFromServer();
        emit messageReceived(*urls);
    };
    connect(socket, &QLocalSocket::readyRead, this, readMessage);
    if (socket->bytesAvailable() > 0)
        readMessage();
}

} // namespace mk
