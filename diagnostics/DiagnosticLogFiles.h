#pragma once

#include "platform/Clock.h"

#include <QString>

#include <atomic>

namespace mk {

// The daily log files of one diagnostic log. Used only on the log's serial
// queue, so it holds its file state without a lock.
//
// Invariant: an app's folders and day files are its user's alone (0700 /
// 0600, narrowed again when found looser); a service's, made group-readable,
// are 0750 / 0640 and never open to others, with group `adm` where the
// process may set it, as its operators read them.
class DiagnosticLogFiles {
public:
    static constexpr qint64 kMaxFileBytes = 10'485'760;
    static constexpr qint64 kRetentionSeconds = 7 * 86'400;

    DiagnosticLogFiles(QString directory, QString prefix, const Clock& clock, bool groupReadable = false);
    ~DiagnosticLogFiles();
    DiagnosticLogFiles(const DiagnosticLogFiles&) = delete;
    DiagnosticLogFiles& operator=(const DiagnosticLogFiles&) = delete;

    const QString& directory() const { return m_directory; }

    bool createDirectory() const;
    // Deletes this log's files last modified more than the retention before now.
    void pruneOldFiles();
    void openHandleForToday();
    // Appends one line (a line feed is added); problems only cost the line.
    void writeLine(const QString& line);
    void sync();

    // Keeps `fd` pointing at the open day file, so a crash handler can write
    // to it with nothing but write(2).
    void setMirrorDescriptor(int fd);

    QString fileName(const QString& day, int sequence) const;

    // A new descriptor appending to today's first file, made with the folder
    // if need be; -1 when that fails. Touches no state of this object, so
    // any thread may call it, also before the log's queue has run.
    int openTodayDetached() const;

private:
    void ensureHandleForToday();
    void closeHandle();
    void mirror();
    // The folder's or file's mode as its reader rule says.
    void settleFolder(const QString& path) const;
    int openForAppend(const QByteArray& path) const;

    QString m_directory;
    QString m_prefix;
    const Clock& m_clock;
    bool m_groupReadable;

    QString m_currentDay;
    int m_currentSequence = 0;
    qint64 m_currentBytes = 0;
    int m_fd = -1;
    int m_mirrorFd = -1;
};

} // namespace mk
