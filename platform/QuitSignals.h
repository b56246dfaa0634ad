#pragma once

#include <QObject>

class QSocketNotifier;

namespace mk {

// Ends the app as its own Quit command does when the session asks it to stop
// (SIGTERM at logout or shutdown, SIGHUP when its terminal goes) or the user
// interrupts it (SIGINT): the event loop quits and everything that runs on
// quitting runs. The handler only writes the signal's number to a pipe; the
// event loop reads it. A second signal of the same kind while quitting ends
// the process at once, as it would have without this.
// One at a time in a process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Puts the earlier handlers back.
    ~QuitSignals() override;

    // Whether the handlers are in place (the pipe could be made).
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    // On the event loop, just before it is asked to quit.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace mk
