#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

namespace mk {

class ListeningSocket;

// One running app per user: a later launch hands its URLs (or, without any,
// the wish to see the main window) to the running one over a local socket in
// $XDG_RUNTIME_DIR, which only the user can reach, and exits. Who runs is
// decided by an exclusive lock on a file next to the socket, which the kernel
// lets go when its holder dies: a socket file alone cannot tell a live
// instance that has not started listening yet from a dead one's leftover.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A message longer than this is cut off and dropped.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    // A connection that has not sent its whole message by then is closed.
    static constexpr int kMessageTimeoutMs = 3000;
    // Connections served at once; more wait in the listen queue.
    static constexpr int kMaxConnections = 16;

    // $XDG_RUNTIME_DIR/marrowick.socket (Qt's runtime location).
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Launch { running, handedOff, failed };
    // Becomes the running instance, or hands the URLs to the one that is
    // (waiting up to timeoutMs for it to start listening). Call before the
    // event loop runs.
    Launch launch(const QStringList& urls, int timeoutMs = 5000);

    // True when a running instance took the URLs; this process should then
    // exit. Blocks for at most timeoutMs; call before the event loop runs.
    bool handOff(const QStringList& urls, int timeoutMs = 1000) const;
    // Becomes the running instance: takes the lock, replaces a socket file
    // left by a dead instance and listens. False when another instance holds
    // the lock or the socket cannot be made.
    bool listen();
    // Stops taking hand-offs and keeps the lock. Called once quitting has
    // begun: a launch from then on finds nobody to hand over to, waits for
    // this process to end (the lock goes last, after the data folder is let
    // go) and becomes the running instance itself.
    void stopListening();

    // The lock file that goes with a socket path.
    static QString lockPath(const QString& socketPath);

    // The URLs a later launch handed over; empty asks for the main window.
    static QStringList urlArguments(const QStringList& arguments);

    // The message a second launch sends: its URLs, one a line, as many whole
    // ones as fit in kMaxMessageBytes, then a NUL that ends the message.
    static QByteArray encodeMessage(const QStringList& urls);
    // The URLs of the message that starts `received`; nothing until its NUL
    // has arrived.
    static std::optional<QStringList> decodeMessage(const QByteArray& received);

signals:
    void messageReceived(const QStringList& urls);

private:
    bool takeLock();
    void accept(qintptr descriptor);

    QString m_path;
    int m_lockFd = -1;
    bool m_unlocked = false;
    ListeningSocket* m_server = nullptr;
    int m_open = 0;
};

} // namespace mk
