#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace mk {

// A listening socket (TCP on loopback, or a Unix socket file) that hands each
// accepted connection's descriptor to its owner. Qt's own servers give up
// for good when accept fails for lack of descriptors or memory (the local
// server even deletes its socket file); this one pauses and tries again a
// moment later, so a burst of connections neither stops it nor makes it spin.
class ListeningSocket : public QObject {
    Q_OBJECT
public:
    // How long accepting pauses after accept failed for lack of resources.
    static constexpr int kRetryMs = 200;
    // Connections taken per wake-up, so other events get their turn.
    static constexpr int kAcceptsPerWakeUp = 32;

    explicit ListeningSocket(QObject* parent = nullptr);
    ~ListeningSocket() override;

    // Listens on 127.0.0.1 at `port` (0: any free one).
    bool listenTcp(quint16 port = 0);
    // Listens on a Unix socket at `path`, reachable by this user only. An
    // existing file at the path makes it fail: the caller decides whether a
    // leftover may be removed.
    bool listenUnix(const QString& path);
    void close();

    bool isListening() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    // Times accepting paused since listening began.
    int pauses() const { return m_pauses; }

signals:
    // A new connection; the receiver owns the descriptor and must close it.
    void accepted(qintptr descriptor);

private:
    bool start(int fd);
    void acceptPending();

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_unixPath;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_retry;
    int m_pauses = 0;
};

} // namespace mk
