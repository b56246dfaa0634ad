#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mk::test {

// A D-Bus session bus of the test's own that knows no services but those
// the test puts in its service folder, so "no keyring" and "no notification
// server" hold whatever the machine has installed (a notification daemon the
// standard session bus would start, say).
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Where .service files go; read by the bus when it starts.
    QString serviceFolder() const;
    // Writes a service file that starts exec for name.
    bool addService(const QString& name, const QString& exec) const;

    // Starts the bus; false (with why) when there is no dbus-daemon or it
    // did not start, or when the test shares its process with others: it
    // was then run in a process of its own (see runsInAProcessOfItsOwn) and
    // is to be skipped here.
    bool start(QString* why);
    QString address() const { return m_address; }
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace mk::test
