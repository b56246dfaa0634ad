#include "diagnostics/DiagnosticLogFiles.h"

#include "diagnostics/UtcTimeText.h"
#include "platform/OwnerOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk {

namespace {

// Debian's group for those who read the system's logs; none when the
// system has no such group.
gid_t logReadersGroup()
{
    const group* found = ::getgrnam("adm");
    return found ? found->gr_gid : gid_t(-1);
}

} // namespace

DiagnosticLogFiles::DiagnosticLogFiles(QString directory, QString prefix, const Clock& clock, bool groupReadable)
    : m_directory(std::move(directory)), m_prefix(std::move(prefix)), m_clock(clock), m_groupReadable(groupReadable)
{
}

void DiagnosticLogFiles::settleFolder(const QString& path) const
{
    if (!m_groupReadable) {
        narrowToOwner(path);
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Only when the bits differ: a change would drop the set-group-ID bit a
    // folder of the operators' group passes on to the day files.
    if ((st.st_mode & 0777) != 0750)
        ::chmod(name.constData(), (st.st_mode & S_ISGID) | 0750);
    // Not allowed unless the process is in the group: then it stays the
    // process's own, still closed to others.
    if (const gid_t readers = logReadersGroup(); readers != gid_t(-1) && st.st_gid != readers)
        (void)!::chown(name.constData(), uid_t(-1), readers);
}

int DiagnosticLogFiles::openForAppend(const QByteArray& path) const
{
    // The log may hold what users typed; keep it private to them, or to the
    // service's operators.
    const mode_t mode = m_groupReadable ? 0640 : 0600;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0 || !m_groupReadable)
        return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fd;
    if ((st.st_mode & 0777) != mode)
        ::fchmod(fd, mode);
    if (const gid_t readers = logReadersGroup(); readers != gid_t(-1) && st.st_gid != readers)
        (void)!::fchown(fd, uid_t(-1), readers);
    return fd;
}

DiagnosticLogFiles::~DiagnosticLogFiles()
{
    closeHandle();
}

bool DiagnosticLogFiles::createDirectory() const
{
    if (!QDir().mkpath(m_directory))
        return false;
    // The names of the day files tell when the app was used: neither the
    // app's state folder nor its logs may be listed by anyone else, and one
    // made open by an earlier version is closed now.
    settleFolder(QFileInfo(m_directory).absolutePath());
    settleFolder(m_directory);
    return true;
}

void DiagnosticLogFiles::pruneOldFiles()
{
    const QDir dir(m_directory);
    const QString start = m_prefix + QLatin1Char('-');
    const qint64 nowMs = m_clock.now().toMillis();
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!info.fileName().startsWith(start))
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid())
            continue;
        if (nowMs - modified.toMSecsSinceEpoch() > kRetentionSeconds * 1000)
            QFile::remove(info.absoluteFilePath());
    }
}

QString DiagnosticLogFiles::fileName(const QString& day, int sequence) const
{
    QString name = m_prefix + QLatin1Char('-') + day;
    if (sequence != 0)
        name += QLatin1Char('.') + QString::number(sequence);
    return name + QStringLiteral(".log");
}

int DiagnosticLogFiles::openTodayDetached() const
{
    if (!createDirectory())
        return -1;
    const QByteArray path = QFile::encodeName(
        QDir(m_directory).filePath(fileName(UtcTimeText::dayKey(m_clock.now()), 0)));
    return openForAppend(path);
}

void DiagnosticLogFiles::closeHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void DiagnosticLogFiles::openHandleForToday()
{
    closeHandle();
    m_currentDay = UtcTimeText::dayKey(m_clock.now());
    m_currentBytes = 0;
    const QByteArray path = QFile::encodeName(QDir(m_directory).filePath(fileName(m_currentDay, m_currentSequence)));
    const int fd = openForAppend(path);
    if (fd < 0)
        return;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_currentBytes = end;
    mirror();
}

void DiagnosticLogFiles::ensureHandleForToday()
{
    if (UtcTimeText::dayKey(m_clock.now()) != m_currentDay || m_fd < 0) {
        m_currentSequence = 0;
        openHandleForToday();
    }
}

void DiagnosticLogFiles::writeLine(const QString& line)
{
    ensureHandleForToday();
    if (m_fd < 0)
        return;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    if (m_currentBytes + bytes.size() > kMaxFileBytes) {
        ++m_currentSequence;
        openHandleForToday();
        if (m_fd < 0)
            return;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
    m_currentBytes += bytes.size();
}

void DiagnosticLogFiles::sync()
{
    if (m_fd >= 0)
        ::fsync(m_fd);
}

void DiagnosticLogFiles::setMirrorDescriptor(int fd)
{
    m_mirrorFd = fd;
    mirror();
}

void DiagnosticLogFiles::mirror()
{
    if (m_mirrorFd >= 0 && m_fd >= 0)
        ::dup2(m_fd, m_mirrorFd);
}

} // namespace mk
