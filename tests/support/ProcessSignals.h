#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace mk::test {

// Whether the process catches the signal: its handler is in place. Read
// from the kernel's own account of the process, so a launch test can wait
// for the moment a signal would be handled rather than kill a process that
// has not set up its handler yet.
inline bool catchesSignal(qint64 pid, int sig)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

} // namespace mk::test
