#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace mk {

// One running app per user: a later launch hands its URLs (or, without any,
// the wish to see the main window) to the running one over a local socket in
// $XDG_RUNTIME_DIR, which only the user can reach, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A message longer than this is cut off and dropped.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

    // $XDG_RUNTIME_DIR/marrowick.socket (Qt's runtime location).
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running instance took the URLs; this process should then
    // exit. Blocks for at most timeoutMs; call before the event loop runs.
    bool handOff(const QStringList& urls, int timeoutMs = 1000) const;
    // Becomes the running instance; a socket file left by a dead instance is
    // replaced. False when the socket cannot be made.
    bool listen();

    // The URLs a later launch handed over; empty asks for the main window.
    static QStringList urlArguments(const QStringList& arguments);

signals:
    void messageReceived(const QStringList& urls);

private:
    void acceptConnections();

    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace mk
