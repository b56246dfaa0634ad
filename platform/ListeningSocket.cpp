#include "platform/ListeningSocket.h"

#include <QFile>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mk {

ListeningSocket::ListeningSocket(QObject* parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

ListeningSocket::~ListeningSocket()
{
    close();
}

bool ListeningSocket::listenTcp(quint16 port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Always: the accepted connections inherit it, so a restart on the same
    // port is not refused while their closed ends linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_port = ntohs(addr.sin_port);
    return start(fd);
}

bool ListeningSocket::listenUnix(const QString& path)
{
    close();
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un addr{};
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Created without any access for others, never widened afterwards.
    const mode_t previous = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        if (bound)
            ::unlink(encoded.constData());
        ::close(fd);
        return false;
    }
    m_unixPath = path;
    return start(fd);
}

bool ListeningSocket::start(int fd)
{
    m_fd = fd;
    m_pauses = 0;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListeningSocket::acceptPending);
    return true;
}

void ListeningSocket::close()
{
    m_retry.stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_port = 0;
    if (!m_unixPath.isEmpty())
        ::unlink(QFile::encodeName(m_unixPath).constData());
    m_unixPath.clear();
}

void ListeningSocket::acceptPending()
{
    for (int i = 0; i < kAcceptsPerWakeUp && m_fd >= 0; ++i) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            emit accepted(qintptr(fd));
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO: continue;
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
            return;
        default:
            // Out of descriptors or memory: the connection stays queued, and
            // the notifier would wake us at once for it. Wait instead.
            ++m_pauses;
            if (m_notifier)
                m_notifier->setEnabled(false);
            m_retry.start();
            return;
        }
    }
}

} // namespace mk

// Its meta-object in its own object file: a program that uses this socket
// then links none of the other classes of this library with it.
#include "moc_ListeningSocket.cpp"
